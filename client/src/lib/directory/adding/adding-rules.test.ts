import { describe, expect, it } from 'vitest';
import {
	accountSchema,
	ACCOUNT_LOOKUP_TEXTS,
	blocksAdding,
	csvText,
	EMPTY_ACCOUNT,
	lookupReady,
	lookupText,
	membershipNote,
	membershipsText,
	organisationSchema,
	EMPTY_ORGANISATION,
	similarSearchReady,
	type LookupOutcome
} from './adding-rules';

const found = (alreadyInProject: boolean, memberships: { organisationId: string; name: string }[] = []): LookupOutcome => ({
	state: 'found',
	user: { id: 'u1', firstName: 'Ben', lastName: 'Reid', jobTitle: null },
	alreadyInProject,
	memberships
});

describe('adding people: rules', () => {
	it.each([
		['ben@site.example', true],
		['  ben@site.example  ', true],
		['ben@localhost', false],
		['ben@site.', false],
		['ben site@x.example', false],
		['@x.example', false],
		['', false]
	])('looks up %j: %s', (text, expected) => {
		expect(lookupReady(text)).toBe(expected);
	});

	it.each([
		[{ state: 'empty' } as LookupOutcome, "Enter user's email to lookup existing users", false],
		[{ state: 'looking' } as LookupOutcome, 'Looking for user...', false],
		[{ state: 'new' } as LookupOutcome, 'New person - please provide details', false],
		[found(false), 'This person already exists, select an organisation to add them', false],
		[found(true), 'User is already in this project', true],
		[{ state: 'silent' } as LookupOutcome, null, false]
	])('outcome %o reads %j and blocks: %s', (outcome, text, blocked) => {
		expect(lookupText(outcome, ACCOUNT_LOOKUP_TEXTS)).toBe(text);
		expect(blocksAdding(outcome)).toBe(blocked);
	});

	it('tells whether an existing user already belongs to the chosen organisation', () => {
		const outcome = found(false, [{ organisationId: 'o1', name: 'Southern Cross' }]);
		expect(membershipNote(outcome, 'o1')?.text).toBe('User is already a member of this organisation');
		expect(membershipNote(outcome, 'o2')).toEqual({
			title: 'Requires Approval',
			text: 'User will have immediate project access, but organisation membership requires admin approval'
		});
		expect(membershipNote(outcome, '')).toBeNull();
		expect(membershipNote({ state: 'new' }, 'o1')).toBeNull();
	});

	it.each([
		[{}, null],
		[{ email: '' }, 'Email is required'],
		[{ email: 'ben@localhost' }, 'Please enter a valid email address'],
		[{ email: `${'a'.repeat(250)}@x.example` }, 'Email must be less than 255 characters'],
		[{ firstName: '  ' }, 'First name is required'],
		[{ lastName: 'x'.repeat(100) }, 'Last name must be less than 100 characters'],
		[{ organisationId: '' }, 'Organisation is required'],
		[{ projectPermissionTemplateId: '' }, 'Permission template is required']
	])('the account form with %o says %j', (change, message) => {
		const values = { ...EMPTY_ACCOUNT, email: 'ben@site.example', firstName: 'Ben', organisationId: 'o1', projectPermissionTemplateId: 't1', ...change };
		const checked = accountSchema.safeParse(values);
		expect(checked.success ? null : checked.error.issues[0]?.message).toBe(message);
	});

	it.each([
		['', true],
		['AB', false],
		['ABC', true],
		['1'.repeat(49), true],
		['1'.repeat(50), false]
	])('a business number %j is acceptable: %s', (businessNumber, ok) => {
		const values = {
			...EMPTY_ORGANISATION,
			organisationName: 'Acme',
			directorEmail: 'd@acme.example',
			directorFirstName: 'Dee',
			projectPermissionTemplateId: 't1',
			businessNumber
		};
		expect(organisationSchema.safeParse(values).success).toBe(ok);
	});

	it.each([
		['Ac', false],
		[' Ac ', false],
		['Acm', true]
	])('searches similar organisations for %j: %s', (name, expected) => {
		expect(similarSearchReady(name)).toBe(expected);
	});

	it('quotes every CSV value and doubles inner quotes', () => {
		expect(csvText(['Name', 'Email'], [['Jo "JJ" Smith', null], ['a,b', 'x@y.z']])).toBe(
			'"Name","Email"\r\n"Jo ""JJ"" Smith",""\r\n"a,b","x@y.z"'
		);
	});

	it.each([
		[[], 'None'],
		[[{ organisationId: 'a', name: 'Acme' }], 'Acme'],
		[
			[
				{ organisationId: 'a', name: 'Acme' },
				{ organisationId: 'b', name: 'Beta' },
				{ organisationId: 'c', name: 'Gamma' }
			],
			'Acme (+2 more)'
		]
	])('memberships %o read %j', (memberships, expected) => {
		expect(membershipsText(memberships)).toBe(expected);
	});
});
