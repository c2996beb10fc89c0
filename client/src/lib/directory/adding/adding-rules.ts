/**
 * The rules of adding people: when an address is worth looking up, what the lookup's outcome
 * says, the account and organisation forms' checks, the texts of the add answers, and the CSV
 * export of the organisation's add page.
 */
import { z } from 'zod';

/** An address the lookup runs for: something, "@", something with a dot in it. */
export const LOOKUP_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function lookupReady(text: string): boolean {
	return LOOKUP_PATTERN.test(text.trim());
}

export interface FoundUser {
	id: string;
	firstName: string | null;
	lastName: string | null;
	jobTitle: string | null;
}

export interface Membership {
	organisationId: string;
	name: string;
}

/** Where the lookup of the address being typed stands. */
export type LookupOutcome =
	| { state: 'empty' }
	| { state: 'looking' }
	| { state: 'new' }
	| { state: 'found'; user: FoundUser; alreadyInProject: boolean; memberships: Membership[] }
	/** Not looked up (not an address yet) or the lookup failed: nothing is said. */
	| { state: 'silent' };

export interface LookupTexts {
	empty: string;
	inProject: string;
	found: string;
	fresh: string;
}

export const ACCOUNT_LOOKUP_TEXTS: LookupTexts = {
	empty: "Enter user's email to lookup existing users",
	inProject: 'User is already in this project',
	found: 'This person already exists, select an organisation to add them',
	fresh: 'New person - please provide details'
};

export const ADMINISTRATOR_LOOKUP_TEXTS: LookupTexts = {
	empty: 'Enter email to check if they already exist',
	inProject: 'This person is already in this project',
	found: 'Existing user found - they will be added as administrator',
	fresh: 'New user - please provide details'
};

export const EXTRA_ACCOUNT_LOOKUP_TEXTS: LookupTexts = {
	...ADMINISTRATOR_LOOKUP_TEXTS,
	found: 'Existing user found - they will be added to the organisation'
};

export const LOOKING_TEXT = 'Looking for user...';

export function lookupText(outcome: LookupOutcome, texts: LookupTexts): string | null {
	switch (outcome.state) {
		case 'empty':
			return texts.empty;
		case 'looking':
			return LOOKING_TEXT;
		case 'new':
			return texts.fresh;
		case 'found':
			return outcome.alreadyInProject ? texts.inProject : texts.found;
		default:
			return null;
	}
}

/** An existing user already in the project cannot be added again. */
export function blocksAdding(outcome: LookupOutcome): boolean {
	return outcome.state === 'found' && outcome.alreadyInProject;
}

export type MembershipNote = { title: string; text: string } | null;

/** What the dialog says about the chosen organisation for an existing user. */
export function membershipNote(outcome: LookupOutcome, organisationId: string): MembershipNote {
	if (outcome.state !== 'found' || outcome.alreadyInProject || !organisationId) return null;
	if (outcome.memberships.some((membership) => membership.organisationId === organisationId)) {
		return { title: 'Member', text: 'User is already a member of this organisation' };
	}
	return {
		title: 'Requires Approval',
		text: 'User will have immediate project access, but organisation membership requires admin approval'
	};
}

const email = z
	.string()
	.trim()
	.min(1, 'Email is required')
	.max(254, 'Email must be less than 255 characters')
	.regex(LOOKUP_PATTERN, 'Please enter a valid email address');
const firstName = z.string().trim().min(1, 'First name is required').max(99, 'First name must be less than 100 characters');
const lastName = z.string().trim().max(99, 'Last name must be less than 100 characters');
const jobTitle = z.string().trim().max(99, 'Job title must be less than 100 characters');
const template = z.string().min(1, 'Permission template is required');

export const accountSchema = z.object({
	email,
	organisationId: z.string().min(1, 'Organisation is required'),
	firstName,
	lastName,
	jobTitle,
	projectPermissionTemplateId: template
});
export type AccountValues = z.input<typeof accountSchema>;

export const EMPTY_ACCOUNT: AccountValues = {
	email: '',
	organisationId: '',
	firstName: '',
	lastName: '',
	jobTitle: '',
	projectPermissionTemplateId: ''
};

/** An extra account of a new organisation: the organisation is the new one. */
export const extraAccountSchema = accountSchema.omit({ organisationId: true });
export type ExtraAccountValues = z.input<typeof extraAccountSchema>;

export const organisationSchema = z.object({
	organisationName: z
		.string()
		.trim()
		.min(1, 'Organisation name is required')
		.max(99, 'Organisation name must be less than 100 characters'),
	businessNumber: z
		.string()
		.trim()
		.refine((value) => value === '' || (value.length >= 3 && value.length <= 49), 'Business number must be between 3 and 49 characters'),
	discipline: z.string().trim().max(99, 'Discipline must be less than 100 characters'),
	organisationDescription: z.string().trim().max(499, 'Description must be less than 500 characters'),
	directorEmail: email,
	directorFirstName: firstName,
	directorLastName: lastName,
	directorJobTitle: jobTitle,
	projectPermissionTemplateId: template
});
export type OrganisationValues = z.input<typeof organisationSchema>;

export const EMPTY_ORGANISATION: OrganisationValues = {
	organisationName: '',
	businessNumber: '',
	discipline: '',
	organisationDescription: '',
	directorEmail: '',
	directorFirstName: '',
	directorLastName: '',
	directorJobTitle: '',
	projectPermissionTemplateId: ''
};

/** The similarity search starts at three characters of the name. */
export const SIMILAR_MIN_LENGTH = 3;

export function similarSearchReady(name: string): boolean {
	return name.trim().length >= SIMILAR_MIN_LENGTH;
}

export function similarCountText(count: number): string {
	return `${count} similar ${count === 1 ? 'organisation' : 'organisations'} found. Consider joining an existing one if appropriate.`;
}

export function addedToProjectText(count: number): string {
	return count === 1 ? 'User added to project successfully' : 'Users added to project successfully';
}

export function addedToOrganisationText(count: number): string {
	return count === 1 ? 'User added to organisation successfully' : 'Users added to organisation successfully';
}

/** "Acme", "Acme (+2 more)" or "None": the memberships column. */
export function membershipsText(memberships: readonly Membership[]): string {
	const [first, ...rest] = memberships;
	if (!first) return 'None';
	return rest.length > 0 ? `${first.name} (+${rest.length} more)` : first.name;
}

/** One CSV field: always quoted, inner quotes doubled. */
export function csvField(value: unknown): string {
	const text = value === null || value === undefined ? '' : String(value);
	return `"${text.replaceAll('"', '""')}"`;
}

export function csvText(header: readonly string[], rows: readonly (readonly unknown[])[]): string {
	return [header, ...rows].map((row) => row.map(csvField).join(',')).join('\r\n');
}

export const DIRECTORY_CSV_NAME = 'directory_users.csv';
export const DIRECTORY_CSV_TYPE = 'text/csv;charset=utf-8;';
