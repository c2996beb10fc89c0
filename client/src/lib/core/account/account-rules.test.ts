import { describe, expect, it } from 'vitest';
import {
	PASSWORDS_DO_NOT_MATCH,
	PROFILE_MESSAGES,
	categoryFromName,
	confirmsEmail,
	displayNameOf,
	newPasswordSchema,
	personalDocumentKey,
	profileSchema,
	successNotice,
	type ProfileValues
} from './account-rules';

const VALID: ProfileValues = {
	firstName: 'Sarah',
	lastName: 'Mitchell',
	jobTitle: 'Operations Director',
	phoneNumber: '0412 345 678',
	dateOfBirth: '1985-03-14'
};

function firstMessage(values: ProfileValues): Record<string, string> {
	const checked = profileSchema.safeParse(values);
	if (checked.success) return {};
	const messages: Record<string, string> = {};
	for (const issue of checked.error.issues) messages[String(issue.path[0])] ??= issue.message;
	return messages;
}

describe('profile form rules', () => {
	it('takes a complete profile, trimmed, and an empty date of birth as none', () => {
		expect(profileSchema.parse({ ...VALID, firstName: '  Sarah ' }).firstName).toBe('Sarah');
		expect(profileSchema.parse({ ...VALID, dateOfBirth: '', phoneNumber: '', jobTitle: '' })).toMatchObject({
			dateOfBirth: null,
			phoneNumber: '',
			jobTitle: ''
		});
	});

	it.each([
		{ field: 'firstName', value: 'S', message: PROFILE_MESSAGES.firstNameShort },
		{ field: 'firstName', value: '  S  ', message: PROFILE_MESSAGES.firstNameShort },
		{ field: 'firstName', value: 'x'.repeat(31), message: PROFILE_MESSAGES.firstNameLong },
		{ field: 'lastName', value: '', message: PROFILE_MESSAGES.lastNameShort },
		{ field: 'lastName', value: 'y'.repeat(31), message: PROFILE_MESSAGES.lastNameLong },
		{ field: 'jobTitle', value: 'z'.repeat(101), message: PROFILE_MESSAGES.jobTitleLong },
		{ field: 'phoneNumber', value: '041234', message: PROFILE_MESSAGES.phoneShort },
		{ field: 'phoneNumber', value: '+61 412 345 678 9', message: PROFILE_MESSAGES.phoneLong },
		{ field: 'dateOfBirth', value: '31/02/1985', message: PROFILE_MESSAGES.invalidDate },
		{ field: 'dateOfBirth', value: 'yesterday', message: PROFILE_MESSAGES.invalidDate }
	] as const)('refuses $field "$value"', ({ field, value, message }) => {
		expect(firstMessage({ ...VALID, [field]: value })).toEqual({ [field]: message });
	});

	it.each([
		{ field: 'firstName', value: 'x'.repeat(30) },
		{ field: 'jobTitle', value: 'z'.repeat(100) },
		{ field: 'phoneNumber', value: '0412345678' },
		{ field: 'phoneNumber', value: '+61412345678901' }
	] as const)('accepts $field at its limit', ({ field, value }) => {
		expect(firstMessage({ ...VALID, [field]: value })).toEqual({});
	});
});

describe('new password', () => {
	it.each([
		{ password: 'Short-1', confirmPassword: 'Short-1', field: 'password' },
		{ password: 'no-upper-1', confirmPassword: 'no-upper-1', field: 'password' },
		{ password: 'Good-Pass-1', confirmPassword: 'Good-Pass-2', field: 'confirmPassword' }
	])('refuses $password / $confirmPassword on $field', ({ field, ...values }) => {
		const checked = newPasswordSchema.safeParse(values);
		expect(checked.success).toBe(false);
		expect(checked.error?.issues.map((issue) => issue.path[0])).toContain(field);
	});

	it('says the two passwords differ', () => {
		const checked = newPasswordSchema.safeParse({ password: 'Good-Pass-1', confirmPassword: 'Good-Pass-2' });
		expect(checked.error?.issues.find((issue) => issue.path[0] === 'confirmPassword')?.message).toBe(PASSWORDS_DO_NOT_MATCH);
		expect(newPasswordSchema.safeParse({ password: 'Good-Pass-1', confirmPassword: 'Good-Pass-1' }).success).toBe(true);
	});
});

describe('deleting the account', () => {
	it.each([
		{ typed: 'sarah@harbourside.example', confirms: true },
		{ typed: '  sarah@harbourside.example ', confirms: true },
		{ typed: 'Sarah@Harbourside.example', confirms: false },
		{ typed: 'sarah@harbourside.exampl', confirms: false },
		{ typed: '', confirms: false }
	])('"$typed" confirms: $confirms', ({ typed, confirms }) => {
		expect(confirmsEmail(typed, 'sarah@harbourside.example')).toBe(confirms);
	});
});

describe('personal documents', () => {
	it.each([
		{ name: 'White Card.pdf', category: 'license' },
		{ name: 'driver-licence.jpg', category: 'license' },
		{ name: 'Forklift LICENSE.png', category: 'license' },
		{ name: 'Cert IV Qualification.pdf', category: 'qualification' },
		{ name: 'electrical-qual.pdf', category: 'qualification' },
		{ name: 'First aid certificate.pdf', category: 'certificate' },
		{ name: 'asbestos-cert.docx', category: 'certificate' },
		{ name: 'site photo.jpeg', category: 'other' },
		{ name: 'notes', category: 'other' }
	])('files "$name" as $category', ({ name, category }) => {
		expect(categoryFromName(name)).toBe(category);
	});

	it('names the document without its extension and keeps the key under the user\'s own folder', () => {
		expect(displayNameOf('First Aid.v2.pdf')).toBe('First Aid.v2');
		expect(displayNameOf('.profile')).toBe('.profile');
		expect(personalDocumentKey('u1', 'White Card.PDF', 'r4nd')).toBe('personal-documents/u1/r4nd.pdf');
		expect(personalDocumentKey('u1', 'no extension', 'r4nd')).toBe('personal-documents/u1/r4nd');
		expect(personalDocumentKey('u1', 'x.p/../d', 'r4nd')).toBe('personal-documents/u1/r4nd');
	});
});

describe('success notice from the address', () => {
	it.each([
		{ query: '', notice: null },
		{ query: 'success=true', notice: null },
		{ query: 'success=Google%20account%20linked', notice: 'Google account linked' },
		{ query: 'success=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E', notice: '<img src=x onerror=alert(1)>' },
		{ query: 'success=line%0Abreak%09tab', notice: 'line break tab' }
	])('"$query" shows $notice', ({ query, notice }) => {
		expect(successNotice(new URLSearchParams(query))).toBe(notice);
	});

	it('keeps a long value short', () => {
		const notice = successNotice(new URLSearchParams({ success: 'a'.repeat(500) }));
		expect(notice?.length).toBe(201);
	});
});

describe('time zones', () => {
	it('lists 66 distinct zones and labels them by city and offset', async () => {
		const { TIME_ZONES, timeZoneLabel } = await import('./time-zones');
		expect(new Set(TIME_ZONES.map((zone) => zone.zone)).size).toBe(66);
		expect([timeZoneLabel('Pacific/Honolulu'), timeZoneLabel('Etc/UTC'), timeZoneLabel(null)]).toEqual([
			'Honolulu (GMT-10)',
			'Etc/UTC',
			'Select timezone...'
		]);
	});
});

describe('notification catalogue', () => {
	it('holds 21 groups and 103 events, each key once per group', async () => {
		const { NOTIFICATION_GROUPS } = await import('./notification-catalogue');
		expect(NOTIFICATION_GROUPS).toHaveLength(21);
		expect(NOTIFICATION_GROUPS.reduce((sum, group) => sum + group.events.length, 0)).toBe(103);
		for (const group of NOTIFICATION_GROUPS) expect(new Set(group.events.map((event) => event.key)).size).toBe(group.events.length);
	});
});
