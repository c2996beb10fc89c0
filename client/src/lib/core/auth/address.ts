/**
 * Tidying the page address after a one-time query value has been used (a notice shown, a flag
 * consumed), without reloading the page or adding a history entry.
 */
import { goto, replaceState } from '$app/navigation';
import { pageWindow } from '../platform';

/** The address of `href` without the query keys in `keys`, as path + query + fragment. */
export function addressWithout(href: string, keys: readonly string[]): string {
	const url = new URL(href);
	for (const key of keys) url.searchParams.delete(key);
	return url.pathname + url.search + url.hash;
}

/** Removes `keys` from the current address; does nothing when none of them is present. */
export function removeQueryKeys(keys: readonly string[]): void {
	const win = pageWindow();
	if (!win) return;
	const current = new URL(win.location.href);
	if (!keys.some((key) => current.searchParams.has(key))) return;
	const next = addressWithout(current.href, keys);
	try {
		replaceState(next, {});
	} catch {
		// Before the router has started, the plain history call is the only way to do it.
		win.history.replaceState(win.history.state, '', next);
	}
}

/**
 * Navigates after the session changed (signed in, signed out, onboarding finished): every loader
 * runs again, so no page keeps data that belonged to the previous state of the session.
 */
export function gotoWithFreshData(address: string): Promise<void> {
	return goto(address, { invalidateAll: true });
}
