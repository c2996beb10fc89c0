/**
 * How complete the user's profile is, for the dashboard's "Complete Your Profile" card.
 */
import type { UserRecord } from '$lib/core/identity';

export const PROFILE_FIELDS = [
	{ key: 'firstName', label: 'First Name' },
	{ key: 'lastName', label: 'Last Name' },
	{ key: 'phoneNumber', label: 'Phone Number' },
	{ key: 'dateOfBirth', label: 'Date of Birth' }
] as const;

export interface ProfileCompleteness {
	/** The rounded percentage of filled fields. */
	percent: number;
	/** Labels of the fields still empty, in the card's order. */
	missing: string[];
	complete: boolean;
}

function isFilled(value: unknown): boolean {
	return typeof value === 'string' && value.trim() !== '';
}

export function profileCompleteness(
	user: Partial<Pick<UserRecord, 'firstName' | 'lastName' | 'phoneNumber' | 'dateOfBirth'>> | null | undefined
): ProfileCompleteness {
	const missing = PROFILE_FIELDS.filter((field) => !isFilled(user?.[field.key])).map((field) => field.label);
	const filled = PROFILE_FIELDS.length - missing.length;
	return {
		percent: Math.round((filled / PROFILE_FIELDS.length) * 100),
		missing,
		complete: missing.length === 0
	};
}
