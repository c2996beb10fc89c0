/**
 * Signing out. Inside the native containers the session cookie lives in the host's cookie store,
 * so the service is asked to end the session and the window then returns to the sign-in page;
 * in a browser the "/auth/signout" page does the same with a fresh page load.
 */
import { call, serviceAnswer } from '../service';
import { serviceFiles } from '../object-url';
import { isNativePlatform, pageWindow } from '../platform';
import { gotoWithFreshData } from './address';

export type SignOutSource = 'shell' | 'verify';

export const SIGN_IN_PAGE = '/auth';
export const WEB_SIGN_OUT_PAGE = '/auth/signout';

const FAILURE_LOG: Record<SignOutSource, string> = {
	shell: '[Logout] API signout failed, continuing to auth page',
	verify: '[Signout] API signout failed, continuing to auth page'
};

/** Ends the session on the service. A failure is logged and never stops the sign-out. */
export async function endServiceSession(source: SignOutSource): Promise<void> {
	const ended = await call('/api/auth/signout', serviceAnswer, { method: 'POST', failure: 'Sign-out failed' });
	if (!ended.ok) console.warn(FAILURE_LOG[source], ended.status || ended.error);
}

export async function signOut(source: SignOutSource): Promise<void> {
	if (!isNativePlatform()) {
		pageWindow()?.location.assign(WEB_SIGN_OUT_PAGE);
		return;
	}
	await endServiceSession(source);
	// Files of the previous user must not stay addressable for the next one.
	serviceFiles.clear();
	await gotoWithFreshData(SIGN_IN_PAGE);
}
