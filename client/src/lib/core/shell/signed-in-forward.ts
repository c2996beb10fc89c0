/**
 * A signed-in user never stays on the sign-in page: whether they arrive by a restored tab, a stale
 * link or an address typed by hand, the page hands them on to where they were going.
 */
import { signInPageOptions } from '$lib/core/auth/sign-in-page';

const SIGN_IN_SECTION = 'auth';
/** Where a signed-in user goes when the sign-in page names nowhere better. */
export const SIGNED_IN_HOME = '/dashboard';

function firstSegment(pathname: string): string | undefined {
	return pathname.split('/').find((segment) => segment !== '');
}

/** "/auth" itself; its helper pages (verification, password reset, callbacks) are not it. */
export function isSignInPage(pathname: string): boolean {
	return pathname.replace(/\/+$/, '') === `/${SIGN_IN_SECTION}`;
}

/** Any page of the sign-in section: none of them is a place to return to once signed in. */
export function isSignInSection(url: string): boolean {
	const pathname = url.split(/[?#]/, 1)[0] ?? url;
	return firstSegment(pathname) === SIGN_IN_SECTION;
}

/**
 * Where a signed-in user on the sign-in page goes instead: the page's own return path, unless that
 * is the start page or leads back into the sign-in section (which would send them round in a
 * circle); then the dashboard. Null when the page is not the sign-in page.
 */
export function signedInForward(url: Pick<URL, 'pathname' | 'search'>): string | null {
	if (!isSignInPage(url.pathname)) return null;
	const { returnTo } = signInPageOptions(new URLSearchParams(url.search));
	if (returnTo === '/' || isSignInSection(returnTo)) return SIGNED_IN_HOME;
	return returnTo;
}
