import { describe, expect, it } from 'vitest';
import {
	INVALID_EMAIL,
	NAME_TOO_SHORT,
	PASSWORD_MESSAGES,
	PASSWORDS_DIFFER,
	personNameSchema,
	resetPasswordSchema,
	signInSchema,
	validate
} from './validation';

const GOOD_PASSWORD = 'Sturdy#Beam9';

describe('sign-in form rules', () => {
	it.each([
		['too short, every rule broken after it', 'aB1!', PASSWORD_MESSAGES.length],
		['no upper-case letter', 'sturdy#beam9', PASSWORD_MESSAGES.upper],
		['no lower-case letter', 'STURDY#BEAM9', PASSWORD_MESSAGES.lower],
		['no digit', 'Sturdy#Beam', PASSWORD_MESSAGES.digit],
		['no special character', 'SturdyBeam9', PASSWORD_MESSAGES.special],
		['a space counts as special', 'Sturdy Beam9', undefined],
		['non-Latin letter counts as special', 'SturdyBeam9é', undefined],
		['all rules met', GOOD_PASSWORD, undefined]
	])('password: %s', (_case, password, message) => {
		const result = validate(signInSchema, { email: 'site@builder.test', password });
		expect(result.ok ? undefined : result.errors.password).toBe(message);
	});

	it.each([
		['Site.Manager@Builder.TEST', 'site.manager@builder.test'],
		['  pm@builder.test  ', 'pm@builder.test']
	])('sends %j as %j', (email, sent) => {
		expect(validate(signInSchema, { email, password: GOOD_PASSWORD })).toEqual({
			ok: true,
			values: { email: sent, password: GOOD_PASSWORD }
		});
	});

	it.each(['', 'not-an-address', 'pm@', '@builder.test', 'pm@builder', 'p m@builder.test'])(
		'refuses the address %j',
		(email) => {
			const result = validate(signInSchema, { email, password: GOOD_PASSWORD });
			expect(result.ok ? undefined : result.errors.email).toBe(INVALID_EMAIL);
		}
	);

	it('reports each field with its first message only', () => {
		expect(validate(signInSchema, { email: 'x', password: 'x' })).toEqual({
			ok: false,
			errors: { email: INVALID_EMAIL, password: PASSWORD_MESSAGES.length }
		});
	});
});

describe('password reset rules', () => {
	it.each([
		['matching strong passwords', GOOD_PASSWORD, GOOD_PASSWORD, {}],
		['different strong passwords', GOOD_PASSWORD, 'Sturdy#Beam8', { confirmPassword: PASSWORDS_DIFFER }],
		['a weak confirmation', GOOD_PASSWORD, 'short', { confirmPassword: PASSWORD_MESSAGES.length }],
		['a weak password', 'weakpass1!', 'weakpass1!', { password: PASSWORD_MESSAGES.upper, confirmPassword: PASSWORD_MESSAGES.upper }]
	])('%s', (_case, password, confirmPassword, errors) => {
		const result = validate(resetPasswordSchema, { password, confirmPassword });
		expect(result.ok ? {} : result.errors).toEqual(errors);
	});
});

describe('onboarding names', () => {
	it.each([
		['Jo', true],
		['  Al  ', true],
		[' J ', false],
		['', false]
	])('%j valid: %s', (name, valid) => {
		const result = personNameSchema.safeParse(name);
		expect(result.success).toBe(valid);
		if (!result.success) expect(result.error.issues[0]?.message).toBe(NAME_TOO_SHORT);
	});
});
