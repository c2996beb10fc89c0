/**
 * The root layout load: who is signed in and what the project switcher offers. A signed-out user
 * on a page that needs a session is sent to sign in; any other failure leaves the page with what
 * it had, and a service that does not answer within 15 seconds is not waited for. A signed-in user
 * who arrives on the sign-in page is sent on to where they were going.
 */
import { redirect } from '@sveltejs/kit';
import { z } from 'zod';
import { layoutHeader, recordId, userRecord } from '$lib/core/identity';
import { loadPage } from '$lib/core/service';
import { rootLayoutDefaults, signInAddress, worksSignedOut, type RootLayoutFields } from './layout-data';
import { signedInForward } from './signed-in-forward';

export const ROOT_LAYOUT_TIMEOUT_MS = 15_000;

/** Invalidating this reloads only the root layout (the signed-in user, the switcher's lists). */
export const ROOT_LAYOUT_DEPENDENCY = 'app:root-layout';

const rootLayoutAnswer = z.looseObject({
	id: recordId.nullish(),
	user: userRecord.nullish(),
	header: layoutHeader.optional()
});

export async function loadRootLayout(
	existing: Record<string, unknown> | null | undefined,
	url: Pick<URL, 'pathname' | 'search'>,
	timeoutMs = ROOT_LAYOUT_TIMEOUT_MS
): Promise<RootLayoutFields> {
	const header = (existing?.header as Partial<RootLayoutFields['header']> | undefined) ?? undefined;
	// The header's organisations are the mark of a root layout that is already loaded.
	if (header?.organisations !== undefined) {
		return forwardingSignedIn({ ...rootLayoutDefaults(), ...existing } as RootLayoutFields, url);
	}
	// A service that does not answer in time is not waited for: the request is cancelled (so the
	// bridge connection is free again) and the page renders signed out.
	const loaded = await loadPage(existing, {
		path: '/api/layout',
		schema: rootLayoutAnswer,
		defaults: rootLayoutDefaults(),
		timeoutMs
	});
	if (!loaded.ok && loaded.status === 401 && !worksSignedOut(url.pathname)) {
		redirect(307, signInAddress(url));
	}
	return forwardingSignedIn(loaded.data as RootLayoutFields, url);
}
function forwardingSignedIn(data: RootLayoutFields, url: Pick<URL, 'pathname' | 'search'>): RootLayoutFields {
	const target = data.user ? signedInForward(url) : null;
	if (target) redirect(307, target);
	return data;
}
