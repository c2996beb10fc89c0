import { describe, expect, it } from 'vitest';
import { applicationStatusLabel, hasSearchCriteria, joinApplications, organisationSearchPath, pendingRequestNames } from './join-requests';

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

describe('pendingRequestNames', () => {
	it.each([
		[
			'pending requests by either name field, answered ones left out',
			{
				applications: [
					{ id: '1', organisationId: 'o1', organisationName: 'Harbour Builders', status: 'pending' },
					{ id: '2', organisationId: 'o2', organisation: { name: 'Ridge Civil' }, status: 'pending' },
					{ id: '3', organisationId: 'o3', organisationName: 'Old Co', status: 'rejected' }
				]
			},
			['Harbour Builders', 'Ridge Civil']
		],
		['the list under data', { data: [{ id: '1', organisationId: 7, status: 'pending' }] }, ['Organisation']],
		['no list', { success: true }, []]
	])('%s', (_case, answer, names) => {
		expect(pendingRequestNames(joinApplications.parse(answer))).toEqual(names);
	});
});
