import { describe, expect, it } from 'vitest';
import { decodeFilterValues } from '$lib/shared/register/engine/address';
import { grantedByCategory, organisationPageHref } from './user-card';

const catalogue = [
	{ id: 'p1', name: 'can_view_directory', category: 'directory' },
	{ id: 'p2', name: 'can_view_documents', category: 'documents' },
	{ id: 'p3', name: 'can_add_people', category: 'directory' },
	{ id: 'p4', name: 'can_view_sds', category: 'safety data sheets' }
];

describe('grantedByCategory', () => {
	it.each([
		{ granted: [], expected: [] },
		{
			granted: ['p3', 'p2', 'p1'],
			expected: [
				{ category: 'Directory', permissions: ['View directory', 'Add people'] },
				{ category: 'Documents', permissions: ['View documents'] }
			]
		},
		{ granted: ['p4'], expected: [{ category: 'Safety Data Sheets', permissions: ['View sds'] }] }
	])('groups $granted in catalogue order', ({ granted, expected }) => {
		const template = catalogue.map((entry) => ({ permissionId: entry.id, name: entry.name, value: granted.includes(entry.id) }));
		expect(grantedByCategory(template, catalogue)).toEqual(expected);
	});

	it('leaves out permissions the catalogue does not know', () => {
		expect(grantedByCategory([{ permissionId: 'gone', name: 'can_fly', value: true }], catalogue)).toEqual([]);
	});
});

describe('organisationPageHref', () => {
	it.each(['Harbourside Constructions Pty Ltd', 'Smith, Jones & Co'])('filters the organisations page to %s', (name) => {
		const url = new URL(organisationPageHref('org', 'project', name), 'http://x');
		expect(url.pathname).toBe('/org/project/directory/organisations');
		expect(decodeFilterValues(url.searchParams.get('filter_name') ?? '')).toEqual([name]);
	});
});
