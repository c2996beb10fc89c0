/**
 * The service operations behind the onboarding page.
 */
import { z } from 'zod';
import { call, isRecord, serviceAnswer } from '../service';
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

function text(value: unknown): string | null {
	return typeof value === 'string' && value !== '' ? value : null;
}

function idText(value: unknown): string | null {
	if (typeof value === 'number') return String(value);
	return text(value);
}

export function onboardingUser(value: unknown): OnboardingUser {
	const user = isRecord(value) ? value : {};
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
	const loaded = await call('/api/onboarding/layout', serviceAnswer, { failure: 'Onboarding not loaded' });
	// A refusal may carry the redirect too (e.g. someone already onboarded).
	const answer = loaded.ok ? loaded.value : loaded.answer;
	const redirectTo = text(answer?.redirectTo);
	if (redirectTo) return { kind: 'redirect', redirectTo };
	if (!loaded.ok) return EMPTY_LOAD;
	return {
		kind: 'loaded',
		user: onboardingUser(loaded.value.user),
		organisationName: text(loaded.value.organisationName),
		preferredPlan: text(loaded.value.preferredPlan)
	};
}

export async function saveOnboardingProfile(profile: ProfileSave): Promise<SaveOutcome> {
	const saved = await call('/api/onboarding/profile', serviceAnswer, {
		method: 'POST',
		json: profile,
		failure: SAVE_PROFILE_FAILED
	});
	return saved.ok ? { ok: true } : { ok: false, message: saved.error };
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

/** An upload is only done when the answer names the stored picture. */
const avatarAnswer = z.looseObject({ avatarUrl: z.string().min(1) });

export async function uploadAvatar(file: File): Promise<AvatarOutcome> {
	const form = new FormData();
	form.append('file', file, avatarFileName(file.type));
	const uploaded = await call(AVATAR_PATH, avatarAnswer, { method: 'POST', form, failure: AVATAR_TEXTS.uploadFailed });
	return uploaded.ok ? { ok: true, avatarUrl: uploaded.value.avatarUrl } : { ok: false, message: uploaded.error };
}

export async function removeAvatar(): Promise<AvatarOutcome> {
	const removed = await call(AVATAR_PATH, serviceAnswer, { method: 'DELETE', failure: AVATAR_TEXTS.removeFailed });
	return removed.ok ? { ok: true, avatarUrl: null } : { ok: false, message: removed.error };
}

/** How many of the user's requests to join an organisation still await an answer. */
export function pendingApplicationCount(answer: unknown): number {
	const applications = isRecord(answer) ? answer.applications : undefined;
	if (!Array.isArray(applications)) return 0;
	return applications.filter((application) => isRecord(application) && application.status === 'pending')
		.length;
}

/** A failed look-up counts as none pending: the join offer is then shown, which is always safe. */
export async function loadPendingApplicationCount(): Promise<number> {
	const listed = await call('/api/user/applications', serviceAnswer, { failure: 'Applications not loaded' });
	return listed.ok ? pendingApplicationCount(listed.value) : 0;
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
