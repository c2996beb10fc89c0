/**
 * The account pages' form rules and the small decisions they make without the service: the
 * profile form, the new password, the code, the typed confirmation of deleting the account, the
 * category a personal document gets from its name, and the text of a `success` query value.
 */
import { z } from 'zod';
import { readTypedDate } from '$lib/shared/format/dates';
import { passwordSchema } from '$lib/core/auth/validation';

export const PROFILE_MESSAGES = {
	firstNameShort: 'First name must be at least 2 characters.',
	firstNameLong: 'First name must not be longer than 30 characters',
	lastNameShort: 'Last name must be at least 2 characters.',
	lastNameLong: 'Last name must not be longer than 30 characters',
	jobTitleLong: 'Job title must not be longer than 100 characters',
	phoneShort: 'Phone number must be at least 10 characters.',
	phoneLong: 'Phone number must not be longer than 15 characters',
	invalidDate: 'Please select a valid date.'
} as const;

const trimmed = z.string().transform((value) => value.trim());

/** The profile form: names of 2 to 30 characters, an optional job title, phone number and date of birth. */
export const profileSchema = z.object({
	firstName: trimmed.pipe(z.string().min(2, PROFILE_MESSAGES.firstNameShort).max(30, PROFILE_MESSAGES.firstNameLong)),
	lastName: trimmed.pipe(z.string().min(2, PROFILE_MESSAGES.lastNameShort).max(30, PROFILE_MESSAGES.lastNameLong)),
	jobTitle: trimmed.pipe(z.string().max(100, PROFILE_MESSAGES.jobTitleLong)),
	phoneNumber: trimmed.pipe(
		z
			.string()
			.refine((value) => value === '' || value.length >= 10, PROFILE_MESSAGES.phoneShort)
			.refine((value) => value.length <= 15, PROFILE_MESSAGES.phoneLong)
	),
	dateOfBirth: z.string().transform((text, context) => {
		const entry = readTypedDate(text);
		if (entry.ok) return entry.date;
		if (entry.error === 'blank') return null;
		context.addIssue({ code: 'custom', message: PROFILE_MESSAGES.invalidDate });
		return z.NEVER;
	})
});
export type ProfileValues = z.input<typeof profileSchema>;

export interface ProfileSource {
	firstName?: string | null;
	lastName?: string | null;
	jobTitle?: string | null;
	phoneNumber?: string | null;
	dateOfBirth?: string | null;
}

export function profileValues(user: ProfileSource | null | undefined): ProfileValues {
	return {
		firstName: user?.firstName ?? '',
		lastName: user?.lastName ?? '',
		jobTitle: user?.jobTitle ?? '',
		phoneNumber: user?.phoneNumber ?? '',
		dateOfBirth: user?.dateOfBirth ?? ''
	};
}

const CODE_LENGTH = 6;

export const PASSWORDS_DO_NOT_MATCH = 'Passwords do not match';

/** The new password with the sign-in rules, typed twice. */
export const newPasswordSchema = z
	.object({ password: passwordSchema, confirmPassword: z.string() })
	.refine((values) => values.password === values.confirmPassword, {
		message: PASSWORDS_DO_NOT_MATCH,
		path: ['confirmPassword'],
		when: () => true
	});

/** A six-digit code as typed: only its digits count. */
export function codeOf(typed: string): string {
	return typed.replace(/\D/g, '').slice(0, CODE_LENGTH);
}

export function isCompleteCode(typed: string): boolean {
	return codeOf(typed).length === CODE_LENGTH;
}

export const EMAIL_MISMATCH = 'Email does not match. Please type your exact email address to confirm.';

/** Deleting the account needs the address typed exactly as it is, letter case included. */
export function confirmsEmail(typed: string, email: string): boolean {
	return email !== '' && typed.trim() === email;
}

export type DocumentCategory = 'license' | 'qualification' | 'certificate' | 'other';

export const CATEGORY_LABELS: Record<DocumentCategory, string> = {
	license: 'License',
	qualification: 'Qualification',
	certificate: 'Certificate',
	other: 'Other'
};

/** The category a file's name suggests: licence words first, then qualifications, then certificates. */
export function categoryFromName(fileName: string): DocumentCategory {
	const name = fileName.toLowerCase();
	if (/license|licence|card/.test(name)) return 'license';
	if (/qualification|qual/.test(name)) return 'qualification';
	if (/certificate|cert/.test(name)) return 'certificate';
	return 'other';
}

export function isDocumentCategory(value: unknown): value is DocumentCategory {
	return typeof value === 'string' && Object.hasOwn(CATEGORY_LABELS, value);
}

/** The name without its extension ("First Aid.pdf" → "First Aid"). */
export function displayNameOf(fileName: string): string {
	const dot = fileName.lastIndexOf('.');
	return dot > 0 ? fileName.slice(0, dot) : fileName;
}

/** The extension, lower case, of letters and digits only ("" when there is none). */
export function extensionOf(fileName: string): string {
	const match = /\.([A-Za-z0-9]{1,10})$/.exec(fileName);
	return match?.[1]?.toLowerCase() ?? '';
}

/** Where a personal document is stored: the user's own folder, a random name, the file's extension. */
export function personalDocumentKey(userId: string, fileName: string, randomId: string): string {
	const extension = extensionOf(fileName);
	return `personal-documents/${userId}/${randomId}${extension ? `.${extension}` : ''}`;
}

const MAX_NOTICE_LENGTH = 200;

/**
 * A `success` value of the address, as a line of plain text: control characters dropped, spaces
 * collapsed, kept short. Shown as text only, never as markup.
 */
export function successNotice(query: URLSearchParams): string | null {
	const raw = query.get('success');
	if (raw === null) return null;
	// eslint-disable-next-line no-control-regex
	const text = raw.replace(/[\u0000-\u001f\u007f]/g, ' ').replace(/\s+/g, ' ').trim();
	if (text === '' || text === 'true' || text === '1') return null;
	return text.length > MAX_NOTICE_LENGTH ? `${text.slice(0, MAX_NOTICE_LENGTH)}…` : text;
}
