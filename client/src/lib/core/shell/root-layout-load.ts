/**
 * The root layout load: who is signed in and what the project switcher offers. A signed-out user
 * on a page that needs a session is sent to sign in; any other failure leaves the page with what
 * it had, and a service that does not answer within 15 seconds is not waited for. A signed-in user
 * who arrives on the sign-in page is sent on to where they were going.
 */
import { redirect } from '@sveltejs/kit';
import { loadPageData } from '$lib/core/load';
import { rootLayoutDefaults, signInAddress, worksSignedOut, type RootLayoutFields } from './layout-data';
import { signedInForward } from './signed-in-forward';

export const ROOT_LAYOUT_TIMEOUT_MS = 15_000;

/** Invalidating this reloads only the root layout (the signed-in user, the switcher's lists). */
export const ROOT_LAYOUT_DEPENDENCY = 'app:root-layout';

export async function loadRootLayout(
	existing: Record<string, unknown> | null | undefined,
	url: Pick<URL, 'pathname' | 'search'>,
	timeoutMs = ROOT_LAYOUT_TIMEOUT_MS
): Promise<RootLayoutFields> {
	const defaults = rootLayoutDefaults();
	const header = (existing?.header as Partial<RootLayoutFields['header']> | undefined) ?? undefined;
	const current = { ...defaults, ...(existing ?? {}) } as RootLayoutFields;
	// The header's organisations are the mark of a root layout that is already loaded.
	if (header?.organisations !== undefined) return forwardingSignedIn(current, url);

	let timer: ReturnType<typeof setTimeout> | undefined;
	const giveUp = new Promise<RootLayoutFields>((resolve) => {
		timer = setTimeout(() => {
			console.warn(`[+layout.ts] /api/layout gave no answer in ${timeoutMs} ms`);
			resolve(current);
		}, timeoutMs);
	});
	const load = loadPageData(existing, {
		path: '/api/layout',
		defaults,
		onNotOk: (response) => {
			if (response.status === 401 && !worksSignedOut(url.pathname)) {
				redirect(307, signInAddress(url));
			}
		}
	}) as Promise<RootLayoutFields>;
	let loaded: RootLayoutFields;
	try {
		loaded = await Promise.race([load, giveUp]);
	} finally {
		clearTimeout(timer);
	}
	return forwardingSignedIn(loaded, url);
}

function forwardingSignedIn(data: RootLayoutFields, url: Pick<URL, 'pathname' | 'search'>): RootLayoutFields {
	const target = data.user ? signedInForward(url) : null;
	if (target) redirect(307, target);
	return data;
}
