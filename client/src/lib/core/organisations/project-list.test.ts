import { describe, expect, it, vi } from 'vitest';
import { groupByOrganisation, keptLogo, ProjectList, type HeaderData } from './project-list.svelte';
import type { HeaderOrganisation, ProjectItem } from '$lib/core/identity';

const org = (id: string, logo: string | null = null): HeaderOrganisation => ({ id, name: `Org ${id}`, logo });
const project = (projectId: string, organisationId: string, extra: Partial<ProjectItem> = {}): ProjectItem => ({
	projectId,
	organisationId,
	organisationName: `Org ${organisationId}`,
	name: `Project ${projectId}`,
	logo: null,
	isArchived: false,
	...extra
});

const names = (list: ProjectList) =>
	list.organisations.map((group) => [group.id, group.projects.map((p) => p.projectId)]);

describe('groupByOrganisation', () => {
	it('keeps organisations and their projects in the order received', () => {
		const groups = groupByOrganisation(
			[org('b'), org('a')],
			[project('p1', 'a'), project('p2', 'b'), project('p3', 'a')]
		);
		expect(groups.map((g) => [g.id, g.projects.map((p) => p.projectId)])).toEqual([
			['b', ['p2']],
			['a', ['p1', 'p3']]
		]);
	});

	it('gives a project of an unlisted organisation its own group named after it', () => {
		const groups = groupByOrganisation([], [project('p1', 'x'), project('p2', 'x')]);
		expect(groups).toEqual([
			{ id: 'x', name: 'Org x', logo: null, projects: [project('p1', 'x'), project('p2', 'x')] }
		]);
	});
});

describe('keptLogo', () => {
	it.each([
		['a stamped logo over the same image unstamped', 'k.png?t=5', 'k.png', 'k.png?t=5'],
		['a stamped logo over a different image', 'k.png?t=5', 'other.png', 'other.png'],
		['a stamped logo whose image was removed', 'k.png?t=5', null, null],
		['an unstamped logo', 'k.png', 'k2.png', 'k2.png'],
		['no previous logo', undefined, 'k.png', 'k.png']
	])('%s', (_case, previous, incoming, expected) => {
		expect(keptLogo(previous, incoming)).toBe(expected);
	});
});

describe('ProjectList', () => {
	const header = {
		organisations: [org('o1', 'o1.png'), org('o2')],
		projects: [project('p1', 'o1'), project('p2', 'o1'), project('p3', 'o2')]
	};

	it('groups two projects of one organisation together, in the order received', () => {
		const list = new ProjectList(header, vi.fn());
		expect(names(list)).toEqual([
			['o1', ['p1', 'p2']],
			['o2', ['p3']]
		]);
		expect(list.projects.map((p) => p.projectId)).toEqual(['p1', 'p2', 'p3']);
	});

	it('rebuilds only when handed a different header object', () => {
		const list = new ProjectList(header, vi.fn());
		list.updateProject('p1', { name: 'Renamed' });
		list.syncWithHeader(header);
		expect(list.project('p1')?.name).toBe('Renamed');
		list.syncWithHeader({ ...header });
		expect(list.project('p1')?.name).toBe('Project p1');
	});

	it('merges project changes into both the flat list and the organisation group', () => {
		const list = new ProjectList(header, vi.fn());
		list.updateProject('p2', { name: 'Tower B', isArchived: true });
		const expected = { ...project('p2', 'o1'), name: 'Tower B', isArchived: true };
		expect(list.project('p2')).toEqual(expected);
		expect(list.organisation('o1')?.projects[1]).toEqual(expected);
		expect(list.project('p1')).toEqual(project('p1', 'o1'));
	});

	it('merges organisation changes and carries a new name to its projects', () => {
		const list = new ProjectList(header, vi.fn());
		list.updateOrganisation('o1', { name: 'Harbourside' });
		expect(list.organisation('o1')).toMatchObject({ name: 'Harbourside', logo: 'o1.png' });
		expect(list.projects.map((p) => p.organisationName)).toEqual(['Harbourside', 'Harbourside', 'Org o2']);
		list.updateOrganisation('o2', { logo: 'o2.png' });
		expect(list.organisation('o2')?.logo).toBe('o2.png');
		expect(list.project('p3')?.organisationName).toBe('Org o2');
	});

	it('replaces only the logos on refreshLogos, stamping them, and keeps the stamp over a rebuild', async () => {
		const fresh: HeaderData = {
			organisations: [{ id: 'o1', name: 'Changed elsewhere', logo: 'o1.png' }, org('o2')],
			projects: [project('p1', 'o1', { name: 'Changed elsewhere', logo: 'p1.png' })]
		};
		const list = new ProjectList(header, async () => fresh);
		list.updateProject('p2', { name: 'Local' });

		expect(await list.refreshLogos(() => 42)).toBe(true);

		expect(list.organisation('o1')).toMatchObject({ name: 'Org o1', logo: 'o1.png?t=42' });
		expect(list.project('p1')).toMatchObject({ name: 'Project p1', logo: 'p1.png?t=42' });
		expect(list.organisation('o1')?.projects[0]?.logo).toBe('p1.png?t=42');
		expect(list.project('p2')).toMatchObject({ name: 'Local', logo: null });

		// The next layout load still names the same images without a stamp.
		list.syncWithHeader({
			organisations: [org('o1', 'o1.png'), org('o2')],
			projects: [project('p1', 'o1', { logo: 'p1.png' }), project('p3', 'o2')]
		});
		expect(list.organisation('o1')?.logo).toBe('o1.png?t=42');
		expect(list.project('p1')?.logo).toBe('p1.png?t=42');
	});

	it('rebuilds the whole list on refreshProjects and leaves it alone when the service fails', async () => {
		const source = vi
			.fn<() => Promise<HeaderData | null>>()
			.mockResolvedValueOnce({ organisations: [org('o2')], projects: [project('p9', 'o2'), project('p3', 'o2')] })
			.mockResolvedValueOnce(null);
		const list = new ProjectList(header, source);

		expect(await list.refreshProjects()).toBe(true);
		expect(names(list)).toEqual([['o2', ['p9', 'p3']]]);

		expect(await list.refreshProjects()).toBe(false);
		expect(names(list)).toEqual([['o2', ['p9', 'p3']]]);
	});
});
