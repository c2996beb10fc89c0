import { describe, expect, it } from 'vitest';
import { dashboardGroups, isSet, pageOf, publicSiteAddress, setupSteps, usableSetupSteps, visibleProjects } from './dashboards';
import type { ProjectItem } from '$lib/core/identity';

const project = (projectId: string, organisationId: string, isArchived = false): ProjectItem => ({
	projectId,
	organisationId,
	name: projectId,
	isArchived
});

describe('dashboardGroups', () => {
	it('takes nested projects, else the answer projects of the organisation', () => {
		const groups = dashboardGroups(
			[
				{ id: 'o1', name: 'Host', accountType: 'host', projects: [project('p1', 'o1')] },
				{ id: 'o2', name: 'Guest', accountType: 'guest', logoUrl: 'g.png' }
			],
			[project('p2', 'o2'), project('p3', 'o9')],
			[]
		);
		expect(groups).toEqual([
			{ id: 'o1', name: 'Host', logo: null, accountType: 'host', canCreateProjects: true, projects: [project('p1', 'o1')] },
			{ id: 'o2', name: 'Guest', logo: 'g.png', accountType: 'guest', canCreateProjects: false, projects: [project('p2', 'o2')] }
		]);
	});

	it('falls back to the layout project list when the answer has no organisations', () => {
		const groups = dashboardGroups([], [], [{ id: 'o1', name: 'A', logo: 'a.png', projects: [project('p1', 'o1')] }]);
		expect(groups).toEqual([
			{ id: 'o1', name: 'A', logo: 'a.png', accountType: null, canCreateProjects: false, projects: [project('p1', 'o1')] }
		]);
	});
});

describe('pageOf', () => {
	const items = Array.from({ length: 23 }, (_, i) => i + 1);
	it.each([
		[1, 10, { first: 1, last: 10, total: 23, page: 1, pageCount: 3 }],
		[3, 10, { first: 21, last: 23, total: 23, page: 3, pageCount: 3 }],
		[9, 10, { first: 21, last: 23, total: 23, page: 3, pageCount: 3 }],
		[0, 10, { first: 1, last: 10, total: 23, page: 1, pageCount: 3 }]
	])('page %i of size %i', (page, size, expected) => {
		const { items: shown, ...rest } = pageOf(items, page, size);
		expect(rest).toEqual(expected);
		expect(shown).toEqual(items.slice(expected.first - 1, expected.last));
	});

	it('reports an empty list as showing 0-0 of 0', () => {
		expect(pageOf([], 1, 10)).toEqual({ items: [], first: 0, last: 0, total: 0, page: 1, pageCount: 1 });
	});
});

describe('visibleProjects', () => {
	const projects = [
		{ id: 'a' },
		{ id: 'b', isArchived: true },
		{ id: 'c', archivedAt: '2023-08-01T00:00:00Z' },
		{ id: 'd', archivedAt: null }
	];
	it.each([
		[false, ['a', 'd']],
		[true, ['a', 'b', 'c', 'd']]
	])('show archived %s', (showArchived, ids) => {
		expect(visibleProjects(projects, showArchived).map((p) => p.id)).toEqual(ids);
	});
});

describe('small rules', () => {
	it.each([
		[true, true],
		[1, true],
		['1', true],
		['true', true],
		[0, false],
		[null, false],
		[undefined, false],
		['0', false]
	])('isSet(%j) → %s', (value, expected) => {
		expect(isSet(value)).toBe(expected);
	});

	it.each([
		['https://localhost:8443', 'https://localhost:8443/o1-p/'],
		['https://localhost:8443/', 'https://localhost:8443/o1-p/'],
		['', '/o1-p/']
	])('public site of %j', (origin, expected) => {
		expect(publicSiteAddress(origin, 'o1')).toBe(expected);
	});
});

describe('setupSteps', () => {
	it.each([
		[null, []],
		[
			{ steps: [{ label: 'Add your logo', completed: true }, { key: 'inviteTeam', done: false, href: '/o1/directory' }] },
			[
				{ key: null, label: 'Add your logo', done: true, href: null },
				{ key: 'inviteTeam', label: 'Invite team', done: false, href: '/o1/directory' }
			]
		],
		[[{ title: 'Create a project' }], [{ key: null, label: 'Create a project', done: false, href: null }]],
		[
			{ hasLogo: true, has_projects: false, dismissed: false, total: 3 },
			[
				{ key: 'hasLogo', label: 'Has logo', done: true, href: null },
				{ key: 'has_projects', label: 'Has projects', done: false, href: null }
			]
		]
	])('%j', (progress, expected) => {
		expect(setupSteps(progress)).toEqual(expected);
	});
});

describe('usableSetupSteps', () => {
	const steps = setupSteps({
		steps: [
			{ key: 'logo', label: 'Upload your organisation logo', href: '/o1/settings' },
			{ key: 'toolDefaults', label: 'Set up tool defaults', href: '/o1/tools' }
		]
	});
	const built = (url: string) => url.endsWith('/settings');

	it.each([
		['a host keeps every step, linking only built pages', 'host', [['logo', '/o1/settings'], ['toolDefaults', null]]],
		['a guest has no tool defaults to set up', 'guest', [['logo', '/o1/settings']]]
	])('%s', (_case, accountType, expected) => {
		expect(usableSetupSteps(steps, accountType, built).map((step) => [step.key, step.href])).toEqual(expected);
	});
});
