/**
 * Validation of the organisation and project forms. Each rule answers the first message that
 * applies, or null when the value is acceptable; the forms show the message beside the field.
 */
import { z } from 'zod';
import { cleanBusinessNumber } from '$lib/shared/format/business-number';

function firstIssue(schema: z.ZodType, value: unknown): string | null {
	const result = schema.safeParse(value);
	return result.success ? null : (result.error.issues[0]?.message ?? 'Invalid value');
}

const organisationName = z
	.string()
	.trim()
	.min(2, 'Organisation name must be at least 2 characters.')
	.max(49, 'Organisation name must be less than 50 characters.');

export function organisationNameError(name: string): string | null {
	return firstIssue(organisationName, name);
}

const businessNumber = z.string().max(49, 'Business number must be less than 50 characters.');

export function businessNumberError(text: string): string | null {
	return firstIssue(businessNumber, cleanBusinessNumber(text));
}

export const MAIL_PREFIX_MAX = 8;

const mailPrefix = z
	.string()
	.trim()
	.max(MAIL_PREFIX_MAX, `Mail prefix can be a maximum ${MAIL_PREFIX_MAX} characters.`);

export function mailPrefixError(prefix: string): string | null {
	return firstIssue(mailPrefix, prefix);
}

const officeName = z.string().trim().min(2, 'Office name must be at least 2 characters.');

export function officeNameError(name: string): string | null {
	return firstIssue(officeName, name);
}

function projectName(maxLength: number) {
	return z
		.string()
		.trim()
		.min(1, 'Project name is required.')
		.min(2, 'Project name must be at least 2 characters.')
		.max(maxLength, `Project name must be less than ${maxLength + 1} characters.`);
}

/** Creating a project allows 2 to 49 characters; the project's settings allow up to 99. */
export function projectNameError(name: string, maxLength: 49 | 99 = 49): string | null {
	return firstIssue(projectName(maxLength), name);
}
