import { describe, expect, it } from 'vitest';
import { matchingGroups, switcherHeading, type SwitcherContext } from './switcher';
import type { OrganisationGroup } from './project-list.svelte';

const base: SwitcherContext = { pathname: '/dashboard', organisationCount: 0, activeOrganisationId: null };

describe('switcherHeading', () => {
	it.each([
		[
			'inside a project',
			{ ...base, pathname: '/o1/p1/mail', organisationId: 'o1', projectId: 'p1', project: { name: 'Tower', logo: 'p.png', organisationName: 'Harbourside' } },
			{ kind: 'project', name: 'Tower', logo: 'p.png', subtitle: 'Harbourside' }
		],
		[
			'inside an organisation',
			{ ...base, pathname: '/o1/dashboard', organisationId: 'o1', organisation: { name: 'Harbourside' }, organisationCount: 1 },
			{ kind: 'organisation', name: 'Harbourside', logo: null, subtitle: 'Organisation' }
		],
		['on the dashboard without any organisation', base, { kind: 'get-started' }],
		['on the dashboard with an active organisation only', { ...base, activeOrganisationId: 'o1' }, { kind: 'select' }],
		['on the dashboard with organisations', { ...base, organisationCount: 2 }, { kind: 'select' }],
		['elsewhere without organisations', { ...base, pathname: '/settings/account' }, { kind: 'select' }]
	])('%s', (_case, context, expected) => {
		expect(switcherHeading(context)).toEqual(expected);
	});
});

describe('matchingGroups', () => {
	const groups: OrganisationGroup[] = [
		{
			id: 'o1',
			name: 'Harbourside',
			logo: null,
			projects: [
				{ projectId: 'p1', organisationId: 'o1', name: 'Macquarie Park Tower' },
				{ projectId: 'p2', organisationId: 'o1', name: 'Newtown Terrace' }
			]
		},
		{ id: 'o2', name: 'Kestrel', logo: null, projects: [{ projectId: 'p3', organisationId: 'o2', name: 'Bridge Works' }] }
	];

	it.each([
		['', ['o1:p1,p2', 'o2:p3']],
		['  ', ['o1:p1,p2', 'o2:p3']],
		['TOWER', ['o1:p1']],
		['r', ['o1:p1,p2', 'o2:p3']],
		['bridge', ['o2:p3']],
		['nothing', []]
	])('%j', (query, expected) => {
		expect(matchingGroups(groups, query).map((g) => `${g.id}:${g.projects.map((p) => p.projectId).join(',')}`)).toEqual(expected);
	});
});
