/**
 * The root layout's data (every page has it) and the parts of the organisation and project layouts
 * the shell reads, with the defaults used when the service cannot be asked.
 */
import type { LayoutHeader, UserRecord } from '$lib/core/identity';
import { isPublicPath } from './context';

export interface RootLayoutFields extends Record<string, unknown> {
	id: string | null;
	user: UserRecord | null;
	header: LayoutHeader;
}

export function rootLayoutDefaults(): RootLayoutFields {
	return {
		id: null,
		user: null,
		header: { organisations: [], projects: [], userActiveOrganisation: null }
	};
}

/** Paths that work signed out, so a 401 there is no reason to send the user to sign in. */
const SIGNED_OUT_SECTIONS = ['auth', 'public', 'add-org', 'onboarding'];

export function worksSignedOut(pathname: string): boolean {
	const first = pathname.split('/').find((segment) => segment !== '');
	return (first !== undefined && SIGNED_OUT_SECTIONS.includes(first)) || isPublicPath(pathname);
}

export function signInAddress(url: Pick<URL, 'pathname' | 'search'>): string {
	return `/auth?returnTo=${encodeURIComponent(url.pathname + url.search)}`;
}

/** "First Last", else either, else "Guest". */
export function userDisplayName(user: UserRecord | null | undefined): string {
	const name = [user?.firstName?.trim(), user?.lastName?.trim()].filter(Boolean).join(' ');
	return name || 'Guest';
}

/** First letters of first and last name; "G" for a guest. */
export function userInitials(user: UserRecord | null | undefined): string {
	const initials = [user?.firstName, user?.lastName]
		.map((part) => part?.trim().charAt(0).toUpperCase() ?? '')
		.join('');
	return initials || userDisplayName(user).charAt(0).toUpperCase();
}
