/**
 * Starting a demonstration: the service makes (or finds) the person's demonstration workspace and
 * makes it their active organisation; the page then opens the workspace's dashboard, where the
 * banner offers the guided tour. Someone not signed in is sent to sign in for the demonstration.
 */
import { z } from 'zod';
import { call } from '../service';

export const START_DEMO_FAILED = 'Could not set up your demo workspace. Please try again.';

/** The sign-in page's demonstration variant, which comes back here once signed in. */
export const DEMO_SIGN_IN = '/auth?demo';

const workspaceAnswer = z.looseObject({ organisationId: z.string().min(1) });

export type DemoStart = { ok: true; destination: string } | { ok: false; error: string };

export async function startDemoWorkspace(): Promise<DemoStart> {
	const started = await call('/api/demo/workspace', workspaceAnswer, {
		method: 'POST',
		json: {},
		failure: START_DEMO_FAILED
	});
	if (started.ok) return { ok: true, destination: `/${started.value.organisationId}/dashboard` };
	if (started.status === 401) return { ok: true, destination: DEMO_SIGN_IN };
	return { ok: false, error: started.error };
}
