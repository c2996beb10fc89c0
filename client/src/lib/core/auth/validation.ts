/**
 * Form rules of sign-in, sign-up, password reset, e-mail verification and onboarding. The service
 * checks again; these exist so the user sees a precise message before anything is sent.
 */
import { z } from 'zod';

export const PASSWORD_MESSAGES = {
	length: 'Password must be at least 8 characters',
	upper: 'Password must contain at least one uppercase letter',
	lower: 'Password must contain at least one lowercase letter',
	digit: 'Password must contain at least one number',
	special: 'Password must contain at least one special character'
} as const;

export const INVALID_EMAIL = 'Invalid email address';
export const PASSWORDS_DIFFER = "Passwords don't match";
export const CODE_LENGTH_MESSAGE = 'Verification code must be 6 digits';
export const NAME_TOO_SHORT = 'Must be at least 2 characters';

/** Addresses are compared without case by the service; the form sends them trimmed and lower-cased. */
export const emailSchema = z
	.string()
	.transform((value) => value.trim().toLowerCase())
	.pipe(z.email(INVALID_EMAIL));

export const passwordSchema = z
	.string()
	.min(8, PASSWORD_MESSAGES.length)
	.regex(/[A-Z]/, PASSWORD_MESSAGES.upper)
	.regex(/[a-z]/, PASSWORD_MESSAGES.lower)
	.regex(/[0-9]/, PASSWORD_MESSAGES.digit)
	.regex(/[^A-Za-z0-9]/, PASSWORD_MESSAGES.special);

export const signInSchema = z.object({ email: emailSchema, password: passwordSchema });
export type SignInValues = z.output<typeof signInSchema>;

export const resetPasswordSchema = z
	.object({ password: passwordSchema, confirmPassword: passwordSchema })
	.refine((values) => values.password === values.confirmPassword, {
		message: PASSWORDS_DIFFER,
		path: ['confirmPassword'],
		// Reported even while either password still breaks a rule of its own.
		when: () => true
	});

export const personNameSchema = z
	.string()
	.transform((value) => value.trim())
	.pipe(z.string().min(2, NAME_TOO_SHORT));

export type FieldErrors<Field extends string = string> = Partial<Record<Field, string>>;

export type Validated<Values, Field extends string> =
	| { ok: true; values: Values }
	| { ok: false; errors: FieldErrors<Field> };

/** Validates `input`; on failure gives the first message of each field, as the forms show them. */
export function validate<Schema extends z.ZodType, Field extends string>(
	schema: Schema,
	input: unknown
): Validated<z.output<Schema>, Field> {
	const result = schema.safeParse(input);
	if (result.success) return { ok: true, values: result.data };
	const errors: FieldErrors<Field> = {};
	for (const issue of result.error.issues) {
		const field = String(issue.path[0] ?? '') as Field;
		errors[field] ??= issue.message;
	}
	return { ok: false, errors };
}
