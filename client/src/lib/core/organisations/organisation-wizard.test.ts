import { describe, expect, it } from 'vitest';
import {
	createFailureText,
	createOrganisationBody,
	mailReferenceExample,
	planFromQuery,
	safeReturnPath,
	wizardSteps
} from './organisation-wizard';

describe('wizard steps', () => {
	it.each([
		['host', ['name', 'details', 'billing', 'tools', 'complete']],
		['guest', ['name', 'details', 'profile', 'tools', 'complete']]
	] as const)('%s', (plan, keys) => {
		expect(wizardSteps(plan).map((step) => step.key)).toEqual(keys);
	});

	it.each([
		['host', 'host'],
		['guest', 'guest'],
		[null, 'guest'],
		['premium', 'guest']
	])('plan query %j → %s', (value, plan) => {
		expect(planFromQuery(value)).toBe(plan);
	});
});

describe('createOrganisationBody', () => {
	const draft = { name: ' Harbourside ', businessNumber: '51 824-753.556', discipline: 'Builder', mailPrefix: 'HBC' };

	it('sends a guest organisation without the host-only fields', () => {
		expect(createOrganisationBody({ ...draft, accountType: 'guest' }, null)).toEqual({
			name: 'Harbourside',
			description: '',
			businessNumber: '51824753556',
			accountType: 'guest',
			termsVersion: '2026-01'
		});
	});

	it('sends a host organisation with its details and payment', () => {
		expect(
			createOrganisationBody(
				{ ...draft, accountType: 'host', mailPrefix: '' },
				{ paymentMethodId: 'pm_1', promoCode: null, billingCurrency: 'AUD' }
			)
		).toEqual({
			name: 'Harbourside',
			description: '',
			businessNumber: '51824753556',
			accountType: 'host',
			termsVersion: '2026-01',
			discipline: 'Builder',
			mailPrefix: null,
			paymentMethodId: 'pm_1',
			promoCode: null,
			billingCurrency: 'AUD'
		});
	});
});

describe('createFailureText', () => {
	const outcome = (status: number, answer: Record<string, unknown> | null) => ({ ok: false, status, answer });
	it.each([
		[outcome(409, { error: 'exists' }), 'Unable to create organisation with identical details. Please modify the name or business number.'],
		[outcome(400, { message: 'Name taken', error: 'Business number already registered' }), 'Business number already registered'],
		[outcome(400, { message: 'Name taken' }), 'Name taken'],
		[outcome(502, null), 'Failed to create organisation'],
		[outcome(0, null), 'Failed to create organisation']
	])('%j', (failed, expected) => {
		expect(createFailureText(failed)).toBe(expected);
	});
});

describe('small wizard rules', () => {
	it.each([
		['hbc', 'HBC-RFI-001'],
		['', 'ABC-RFI-001']
	])('mail reference for %j', (prefix, expected) => {
		expect(mailReferenceExample(prefix)).toBe(expected);
	});

	it.each([
		['/onboarding', '/onboarding'],
		['/dashboard?x=1', '/dashboard?x=1'],
		['//evil.example', null],
		['https://evil.example', null],
		[null, null]
	])('return path %j → %j', (value, expected) => {
		expect(safeReturnPath(value)).toBe(expected);
	});
});
