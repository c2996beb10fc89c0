/**
 * Starting a demonstration: the service makes (or finds) the person's demonstration workspace and
 * makes it their active organisation; the page then opens the workspace's dashboard, where the
 * banner offers the guided tour.
 */
import { failureText, isSuccess, readServiceAnswer } from '../answer';
import { apiFetch } from '../api';

export const START_DEMO_FAILED = 'Could not set up your demo workspace. Please try again.';

export type DemoStart = { ok: true; destination: string } | { ok: false; error: string };

export async function startDemoWorkspace(): Promise<DemoStart> {
	let response: Response;
	try {
		response = await apiFetch('/api/demo/workspace', { method: 'POST', body: '{}' });
	} catch {
		return { ok: false, error: START_DEMO_FAILED };
	}
	const answer = await readServiceAnswer(response);
	if (!isSuccess(response, answer) || typeof answer.organisationId !== 'string' || answer.organisationId === '') {
		return { ok: false, error: failureText(answer, START_DEMO_FAILED) };
	}
	return { ok: true, destination: `/${answer.organisationId}/dashboard` };
}
