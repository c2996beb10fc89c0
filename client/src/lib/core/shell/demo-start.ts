/**
 * Starting a demonstration: the service makes (or finds) the person's demonstration workspace and
 * makes it their active organisation; the page then opens the workspace's dashboard, where the
 * banner offers the guided tour. Someone not signed in is sent to sign in for the demonstration.
 */
import { failureText, isSuccess, readServiceAnswer } from '../answer';
import { apiFetch } from '../api';

export const START_DEMO_FAILED = 'Could not set up your demo workspace. Please try again.';

/** The sign-in page's demonstration variant, which comes back here once signed in. */
export const DEMO_SIGN_IN = '/auth?demo';

export type DemoStart = { ok: true; destination: string } | { ok: false; error: string };

export async function startDemoWorkspace(): Promise<DemoStart> {
	let response: Response;
	try {
		response = await apiFetch('/api/demo/workspace', { method: 'POST', body: '{}' });
	} catch {
		return { ok: false, error: START_DEMO_FAILED };
	}
	const answer = await readServiceAnswer(response);
	if (response.status === 401) return { ok: true, destination: DEMO_SIGN_IN };
	if (!isSuccess(response, answer) || typeof answer.organisationId !== 'string' || answer.organisationId === '') {
		return { ok: false, error: failureText(answer, START_DEMO_FAILED) };
	}
	return { ok: true, destination: `/${answer.organisationId}/dashboard` };
}
