import { describe, expect, it } from 'vitest';
import { applicationStatusLabel, hasSearchCriteria, organisationSearchPath, shortDate } from './join-requests';

describe('organisationSearchPath', () => {
	it.each([
		[{ name: ' Harbourside ', businessNumber: '', country: '' }, false, '/api/organisations/search?name=Harbourside'],
		[
			{ name: 'Harbourside', businessNumber: '51 824-753.556', country: '' },
			false,
			'/api/organisations/search?name=Harbourside&businessNumber=51824753556'
		],
		[
			{ name: 'A&B Builders', businessNumber: '', country: 'Australia' },
			true,
			'/api/organisations/search?name=A%26B+Builders&country=Australia&includeUserOrgs=true'
		],
		[{ name: '', businessNumber: ' - ', country: '' }, false, '/api/organisations/search']
	])('%j', (search, includeUserOrgs, expected) => {
		expect(organisationSearchPath(search, includeUserOrgs)).toBe(expected);
	});

	it.each([
		[{ name: '', businessNumber: ' . ', country: ' ' }, false],
		[{ name: '', businessNumber: '', country: 'NZ' }, true]
	])('criteria %j → %s', (search, expected) => {
		expect(hasSearchCriteria(search)).toBe(expected);
	});
});

describe('applicationStatusLabel', () => {
	it.each([
		['pending', 'Pending'],
		['approved', 'Approved'],
		['rejected', 'Rejected'],
		['revoked', 'Revoked'],
		['on_hold', 'On_hold']
	])('%s → %s', (status, label) => {
		expect(applicationStatusLabel(status)).toBe(label);
	});
});

describe('shortDate', () => {
	it.each([
		['2025-03-15T23:30:00Z', 'Australia/Sydney', '16 Mar 2025'],
		['2025-03-15T23:30:00Z', 'UTC', '15 Mar 2025'],
		['not a date', 'UTC', ''],
		[null, 'UTC', '']
	])('%s in %s → %s', (iso, zone, expected) => {
		expect(shortDate(iso, zone)).toBe(expected);
	});
});
