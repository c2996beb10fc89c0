/**
 * What the sign-in page reads from its address, and its fixed words.
 *
 * Address: `/auth` logs in; `?mode=signup` creates an account; a `demo` key (`/auth?demo`, any
 * value but "false" or "0") turns either into the demonstration-workspace variant, whose default
 * return path is "/demo". `returnTo` is where the user goes afterwards; `error` carries a code
 * from a failed provider sign-in.
 */
import { cleanReturnPath } from './return-path';

export type SignInMode = 'login' | 'signup';

export interface SignInPageOptions {
	mode: SignInMode;
	demo: boolean;
	returnTo: string;
	/** A readable message for the `error` code, or null when there is none. */
	linkError: string | null;
}

export const LINK_ERROR_MESSAGES: Readonly<Record<string, string>> = {
	desktop_oauth_failed: 'Could not open your browser to sign in. Please try again.',
	missing_token: 'The sign-in link was incomplete. Please try signing in again.',
	token_exchange_failed: 'Your sign-in could not be completed. It may have expired. Please try again.',
	callback_error: 'Something went wrong while completing your sign-in. Please try again.'
};

const UNKNOWN_LINK_ERROR = 'Sign-in failed. Please try again.';

export function linkErrorMessage(code: string | null): string | null {
	if (!code) return null;
	return Object.hasOwn(LINK_ERROR_MESSAGES, code) ? LINK_ERROR_MESSAGES[code]! : UNKNOWN_LINK_ERROR;
}

function isDemo(query: URLSearchParams): boolean {
	const value = query.get('demo');
	return value !== null && value !== 'false' && value !== '0';
}

export function signInPageOptions(query: URLSearchParams): SignInPageOptions {
	const demo = isDemo(query);
	const requested = query.get('returnTo');
	return {
		mode: query.get('mode') === 'signup' ? 'signup' : 'login',
		demo,
		returnTo: requested ? cleanReturnPath(requested) : demo ? '/demo' : '/',
		linkError: linkErrorMessage(query.get('error'))
	};
}

export function signInHeading(mode: SignInMode, demo: boolean): string {
	if (demo) return mode === 'login' ? 'Log in to start your demo' : 'Create your demo account';
	return mode === 'login' ? 'Log in to your account' : 'Create an account';
}

export function submitLabel(mode: SignInMode): string {
	return mode === 'login' ? 'Log in' : 'Sign up';
}

/** The service operation behind each mode. */
export function signInOperation(mode: SignInMode): string {
	return mode === 'login' ? '/api/auth/login' : '/api/auth/signup';
}
