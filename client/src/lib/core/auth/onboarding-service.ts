/**
 * The service operations behind the onboarding page.
 */
import { failureText, isSuccess, readServiceAnswer } from '../answer';
import { apiFetch } from '../api';
import { releaseAnswer } from '$lib/core/release-answer';
import { SAVE_PROFILE_FAILED, type ProfileSave, type SaveOutcome } from './onboarding.svelte';

export interface OnboardingUser {
	firstName: string | null;
	lastName: string | null;
	jobTitle: string | null;
	phoneNumber: string | null;
	avatarUrl: string | null;
	organisationId: string | null;
}

export type OnboardingLoad =
	| { kind: 'redirect'; redirectTo: string }
	| {
			kind: 'loaded';
			user: OnboardingUser;
			organisationName: string | null;
			preferredPlan: string | null;
	  };

function isObject(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | null {
	return typeof value === 'string' && value !== '' ? value : null;
}

function idText(value: unknown): string | null {
	if (typeof value === 'number') return String(value);
	return text(value);
}

export function onboardingUser(value: unknown): OnboardingUser {
	const user = isObject(value) ? value : {};
	return {
		firstName: text(user.firstName),
		lastName: text(user.lastName),
		jobTitle: text(user.jobTitle),
		phoneNumber: text(user.phoneNumber),
		avatarUrl: text(user.avatarUrl),
		organisationId: idText(user.organisationId)
	};
}

const EMPTY_LOAD: OnboardingLoad = {
	kind: 'loaded',
	user: onboardingUser(null),
	organisationName: null,
	preferredPlan: null
};

/**
 * What the onboarding page starts from. A `redirectTo` means onboarding is not needed (or not
 * yet possible) and wins over everything else; a failed load leaves an empty form.
 */
export async function loadOnboarding(): Promise<OnboardingLoad> {
	try {
		const response = await apiFetch('/api/onboarding/layout', {
			headers: { Accept: 'application/json' }
		});
		const answer = await readServiceAnswer(response);
		const redirectTo = text(answer?.redirectTo);
		if (redirectTo) return { kind: 'redirect', redirectTo };
		if (!isSuccess(response, answer)) {
			console.warn('[onboarding] layout answered', response.status);
			return EMPTY_LOAD;
		}
		return {
			kind: 'loaded',
			user: onboardingUser(answer.user),
			organisationName: text(answer.organisationName),
			preferredPlan: text(answer.preferredPlan)
		};
	} catch (error) {
		console.warn('[onboarding] layout failed:', error);
		return EMPTY_LOAD;
	}
}

export async function saveOnboardingProfile(profile: ProfileSave): Promise<SaveOutcome> {
	try {
		const response = await apiFetch('/api/onboarding/profile', {
			method: 'POST',
			body: JSON.stringify(profile)
		});
		const answer = await readServiceAnswer(response);
		if (isSuccess(response, answer)) return { ok: true };
		return { ok: false, message: failureText(answer, SAVE_PROFILE_FAILED) };
	} catch (error) {
		console.warn('[onboarding] profile save failed:', error);
		return { ok: false, message: SAVE_PROFILE_FAILED };
	}
}

/** The upload's file name tells the service the image type: png and webp keep theirs, the rest is jpg. */
export function avatarFileName(mimeType: string): string {
	switch (mimeType) {
		case 'image/png':
			return 'avatar.png';
		case 'image/webp':
			return 'avatar.webp';
		default:
			return 'avatar.jpg';
	}
}

export const AVATAR_TEXTS = {
	uploaded: 'Profile photo updated',
	uploadFailed: 'Failed to upload profile photo',
	removed: 'Profile photo removed',
	removeFailed: 'Failed to remove profile photo'
} as const;

export type AvatarOutcome = { ok: true; avatarUrl: string | null } | { ok: false; message: string };

const AVATAR_PATH = '/api/settings/account/profile/avatar';

export async function uploadAvatar(file: File): Promise<AvatarOutcome> {
	const form = new FormData();
	form.append('file', file, avatarFileName(file.type));
	try {
		const response = await apiFetch(AVATAR_PATH, { method: 'POST', body: form });
		const answer = await readServiceAnswer(response);
		const avatarUrl = text(answer?.avatarUrl);
		if (isSuccess(response, answer) && avatarUrl) return { ok: true, avatarUrl };
		return { ok: false, message: failureText(answer, AVATAR_TEXTS.uploadFailed) };
	} catch (error) {
		console.warn('[onboarding] avatar upload failed:', error);
		return { ok: false, message: AVATAR_TEXTS.uploadFailed };
	}
}

export async function removeAvatar(): Promise<AvatarOutcome> {
	try {
		const response = await apiFetch(AVATAR_PATH, { method: 'DELETE' });
		const answer = await readServiceAnswer(response);
		if (isSuccess(response, answer)) return { ok: true, avatarUrl: null };
		return { ok: false, message: failureText(answer, AVATAR_TEXTS.removeFailed) };
	} catch (error) {
		console.warn('[onboarding] avatar removal failed:', error);
		return { ok: false, message: AVATAR_TEXTS.removeFailed };
	}
}

/** How many of the user's requests to join an organisation still await an answer. */
export function pendingApplicationCount(answer: unknown): number {
	const applications = isObject(answer) ? answer.applications : undefined;
	if (!Array.isArray(applications)) return 0;
	return applications.filter((application) => isObject(application) && application.status === 'pending')
		.length;
}

/** A failed look-up counts as none pending: the join offer is then shown, which is always safe. */
export async function loadPendingApplicationCount(): Promise<number> {
	try {
		const response = await apiFetch('/api/user/applications', {
			headers: { Accept: 'application/json' }
		});
		if (!response.ok) {
			await releaseAnswer(response);
			return 0;
		}
		return pendingApplicationCount(await readServiceAnswer(response));
	} catch (error) {
		console.warn('[onboarding] applications failed:', error);
		return 0;
	}
}

export type OrganisationStepState = 'connected' | 'pending' | 'join';

export function organisationStepState(
	belongsToOrganisation: boolean,
	pendingApplications: number
): OrganisationStepState {
	if (belongsToOrganisation) return 'connected';
	return pendingApplications > 0 ? 'pending' : 'join';
}

/** "Create one here": the organisation wizard, shown inline, coming back to this step afterwards. */
export function createOrganisationAddress(plan: string | null): string {
	const query = new URLSearchParams({ returnTo: '/onboarding?step=organisation', inline: 'true' });
	if (plan) query.set('plan', plan);
	return `/add-org?${query.toString()}`;
}
