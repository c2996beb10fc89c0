import { describe, expect, it } from 'vitest';
import type { PermissionMap } from '$lib/core/permissions/access';
import { PROJECT_PERMISSION_AREAS } from '$lib/core/permissions/vocabulary';
import { activeEntryUrl, buildSidebar, flattenEntries, type SidebarInput } from './sidebar';

function input(overrides: Partial<SidebarInput>): SidebarInput {
	return {
		context: 'project',
		organisationId: 'o1',
		projectId: 'p1',
		permissions: {},
		isHost: true,
		organisationAccess: true,
		showOrganisationAdministration: true,
		badgeCounts: {},
		pendingApplicationsCount: 0,
		mailOverdueCount: 0,
		...overrides
	};
}

const titles = (overrides: Partial<SidebarInput>) =>
	buildSidebar(input(overrides)).flatMap((group) => group.entries.map((entry) => entry.title));

const entry = (overrides: Partial<SidebarInput>, title: string) =>
	flattenEntries(buildSidebar(input(overrides))).find((candidate) => candidate.title === title);

/** A project map holding every project permission. */
const everything: PermissionMap = {
	...Object.fromEntries(Object.entries(PROJECT_PERMISSION_AREAS).map(([tool, keys]) => [tool, [...keys]])),
	whiteboard: ['can_view_whiteboards']
};

describe('project sidebar', () => {
	it('hides every gated tool for an empty map', () => {
		expect(buildSidebar(input({ permissions: {} })).map((g) => [g.label, g.entries.map((e) => e.title)])).toEqual([
			[null, ['Project Dashboard', 'My Items']]
		]);
	});

	it('shows every tool, in order, for a full map on a host organisation', () => {
		expect(titles({ permissions: everything })).toEqual([
			'Project Dashboard',
			'My Items',
			'Reports',
			'Directory',
			'Mail',
			'AI Chat',
			'Documents',
			'Procurement',
			'Contracts',
			'Inspections',
			'Incidents',
			'Observations',
			'Safety Data Sheets',
			'Equipment',
			'Permits',
			'Submittals',
			'Program',
			'Bookings',
			'Method Statements',
			'Inductions',
			'Site Diary',
			'Site Messages',
			'Photos',
			'Meetings',
			'Whiteboard',
			'Settings',
			'Tools',
			'Permissions'
		]);
	});

	it('drops host-only entries and administration for a guest organisation', () => {
		const shown = titles({ permissions: everything, isHost: false });
		for (const hostOnly of ['Reports', 'Procurement', 'Settings', 'Tools', 'Permissions']) {
			expect(shown).not.toContain(hostOnly);
		}
		expect(shown).toContain('Contracts');
	});

	it.each([
		['no permits key', { mail: ['can_view_mail'] }, undefined],
		['permits without create', { permits: ['can_view_permits'] }, { url: '/o1/p1/permits', action: undefined }],
		['permits with create', { permits: ['can_view_permits', 'can_create_permits'] }, { url: '/o1/p1/permits', action: '/o1/p1/permits/create' }]
	])('Permits with %s', (_case, permissions, expected) => {
		const register = entry({ permissions }, 'Permit Register');
		expect(register && { url: register.url, action: register.action?.url }).toEqual(expected);
	});

	it.each([
		['without site_messages', { permits: ['can_view_permits'] }, false],
		['with site_messages', { site_messages: ['can_view_site_messages'] }, true]
	])('Site Messages %s', (_case, permissions, shown) => {
		expect(titles({ permissions }).includes('Site Messages')).toBe(shown);
	});

	it('gates the contract sub-entries on their own permissions', () => {
		const only = (keys: string[]) =>
			entry({ permissions: { contracts: keys } }, 'Contracts')?.items?.map((item) => [item.title, item.action !== undefined]);
		expect(only(['can_view_contracts'])).toEqual([['All Contracts', false]]);
		expect(only(['can_create_contracts', 'can_manage_budget', 'can_approve_progress_claims'])).toEqual([
			['All Contracts', true],
			['Budget', false],
			['Workflows', false]
		]);
	});

	it('shows counts only when there is something to count', () => {
		const counts = {
			permissions: everything,
			badgeCounts: { myItemsActionRequiredCount: 3, openInspectionIssueCount: 0, pendingApprovalsCount: 2, pendingSubmittalReviewCount: 5 },
			mailOverdueCount: 4
		};
		expect(entry(counts, 'My Items')?.badge).toBe(3);
		expect(entry(counts, 'Issues')?.badge).toBeUndefined();
		expect(entry(counts, 'Workflows')?.badge).toBe(2);
		expect(entry(counts, 'Submittal Register')?.badge).toBe(5);
		expect(entry(counts, 'Mail')?.badge).toBe(4);
	});

	it('keeps fixed create links and prefixes them with the project', () => {
		const map = { directory: ['can_view_directory'], ai_chat: ['can_view_ai_chat'], documents: ['can_view_documents'] };
		expect(entry({ permissions: map }, 'Conversations')?.action?.url).toBe('/o1/p1/chat?new=true');
		expect(entry({ permissions: map }, 'All Documents')?.action?.url).toBe('/o1/p1/documents/upload');
	});

	it('offers SDS bulk upload only to those who may create sheets', () => {
		const items = (keys: string[]) => entry({ permissions: { sds: keys } }, 'Safety Data Sheets')?.items?.map((i) => i.title);
		expect(items(['can_view_sds'])).toEqual(['SDS Register']);
		expect(items(['can_view_sds', 'can_create_sds'])).toEqual(['SDS Register', 'Bulk Upload']);
	});
});

describe('organisation sidebar', () => {
	const full: PermissionMap = {
		directory: ['can_view_directory'],
		documents: ['can_view_documents'],
		tenders: ['can_view_tenders'],
		whiteboard: ['can_view_whiteboards'],
		reports: ['can_view_reports'],
		settings: ['can_view_settings'],
		tools: ['can_view_tools'],
		permissions: ['can_view_permissions'],
		user_applications: ['can_view_user_applications'],
		billing: ['can_view_billing']
	};
	const org = (overrides: Partial<SidebarInput>) => input({ context: 'organisation', projectId: undefined, permissions: full, ...overrides });

	it('lists tools and administration of a host organisation', () => {
		expect(titles(org({}))).toEqual([
			'Organisation Dashboard',
			'Reports',
			'Directory',
			'Documents',
			'Tenders',
			'Whiteboard',
			'Equipment',
			'Permits',
			'Method Statements',
			'Settings',
			'Tools',
			'Permissions',
			'User Applications',
			'Billing'
		]);
		expect(entry(org({}), 'Permissions')?.url).toBe('/o1/permissions');
	});

	it.each([
		['a guest organisation has no Tools or Reports', { isHost: false }, ['Tools', 'Reports'], ['Billing']],
		['another organisation has no administration', { showOrganisationAdministration: false }, ['Settings', 'Billing'], ['Directory']],
		['no organisation access hides Tenders', { organisationAccess: false }, ['Tenders'], ['Documents']],
		['an empty map keeps only the ungated tools', { permissions: {} }, ['Directory', 'Settings'], ['Equipment', 'Permits']]
	])('%s', (_case, overrides, hidden, shown) => {
		const shownTitles = titles(org(overrides));
		for (const title of hidden) expect(shownTitles).not.toContain(title);
		for (const title of shown) expect(shownTitles).toContain(title);
	});

	it('counts pending applications', () => {
		expect(entry(org({ pendingApplicationsCount: 2 }), 'User Applications')?.badge).toBe(2);
	});
});

describe('other contexts', () => {
	it.each([
		['root', ['My Dashboard']],
		['profile', ['My Dashboard']],
		['settings', ['Profile', 'Preferences', 'Security & Access', 'Personal Documents', 'Tools']],
		['admin', ['Billing', 'Email Previews']],
		['public-organisation', []]
	] as const)('%s', (context, expected) => {
		expect(titles({ context })).toEqual(expected);
	});

	it('puts public project entries under the public path', () => {
		const groups = buildSidebar(input({ context: 'public-project' }));
		expect(groups[0]!.entries.map((e) => e.url)).toEqual([
			'/o1-p/p1/induction',
			'/o1-p/p1/sign-in',
			'/o1-p/p1/ppe',
			'/o1-p/p1/permits',
			'/o1-p/p1/sds',
			'/o1-p/p1/contact'
		]);
	});
});

describe('activeEntryUrl', () => {
	const groups = buildSidebar(input({ permissions: everything }));
	it.each([
		['/o1/p1/permits', '/o1/p1/permits'],
		['/o1/p1/permits/42', '/o1/p1/permits'],
		['/o1/p1/contracts/budget', '/o1/p1/contracts/budget'],
		['/o1/p1/documents/transmittals/7', '/o1/p1/documents/transmittals'],
		['/o1/p1/mailbox', null],
		['/o2/p1/permits', null]
	])('%s -> %s', (path, url) => {
		expect(activeEntryUrl(groups, path)).toBe(url);
	});
});
