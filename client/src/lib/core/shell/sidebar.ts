/**
 * The navigation of each context, as data: which entries, in which order, with which sub-entries,
 * create actions and counts, given the user's permission map. The sidebar component only draws it.
 */
import { hasPermission, hasTool, type PermissionMap } from '$lib/core/permissions/access';
import { contextBase, type ShellContext } from './context';

export type SidebarIcon =
	| 'dashboard'
	| 'my-items'
	| 'reports'
	| 'directory'
	| 'mail'
	| 'chat'
	| 'documents'
	| 'procurement'
	| 'contracts'
	| 'inspections'
	| 'incidents'
	| 'observations'
	| 'sds'
	| 'equipment'
	| 'permits'
	| 'submittals'
	| 'program'
	| 'bookings'
	| 'method-statements'
	| 'inductions'
	| 'site-diary'
	| 'site-messages'
	| 'photos'
	| 'meetings'
	| 'whiteboard'
	| 'tenders'
	| 'settings'
	| 'tools'
	| 'permissions'
	| 'user-applications'
	| 'billing'
	| 'account'
	| 'email-previews'
	| 'sign-in'
	| 'ppe'
	| 'contact';

export interface SidebarAction {
	url: string;
	/** Accessible name of the "+" link. */
	label: string;
}

export interface SidebarEntry {
	title: string;
	url: string;
	icon?: SidebarIcon;
	items?: SidebarEntry[];
	action?: SidebarAction;
	badge?: number;
}

export interface SidebarGroup {
	label: string | null;
	entries: SidebarEntry[];
}

export interface BadgeCounts {
	pendingApprovalsCount?: number;
	openInspectionIssueCount?: number;
	pendingSubmittalReviewCount?: number;
	myItemsActionRequiredCount?: number;
}

export interface SidebarInput {
	context: ShellContext;
	organisationId?: string;
	projectId?: string;
	/** The context's permission map; an empty map when its layout carries none. */
	permissions: PermissionMap;
	/** Host organisations run projects; guests only take part in them. */
	isHost: boolean;
	organisationAccess: boolean;
	/** Whether this is the user's own organisation, where its administration is offered. */
	showOrganisationAdministration: boolean;
	badgeCounts: BadgeCounts;
	pendingApplicationsCount: number;
	mailOverdueCount: number;
}

const badge = (count: number | undefined) =>
	typeof count === 'number' && count > 0 ? { badge: count } : {};

const create = (title: string, url: string): SidebarAction => ({ url, label: `Create ${title}` });

function prefixed(entry: SidebarEntry, base: string): SidebarEntry {
	return {
		...entry,
		url: base + entry.url,
		...(entry.items ? { items: entry.items.map((item) => prefixed(item, base)) } : {}),
		...(entry.action ? { action: { ...entry.action, url: base + entry.action.url } } : {})
	};
}

/** Tool configuration pages of a project, in menu order. */
const PROJECT_TOOL_SETTINGS = [
	'Mail',
	'Documents',
	'Contracts',
	'Budget Codes',
	'Procurement',
	'Inspections',
	'Locations',
	'Incidents',
	'Injuries',
	'Observations',
	'Meetings',
	'Equipment',
	'Permits',
	'Submittals',
	'Program',
	'Bookings',
	'Method Statements',
	'Inductions',
	'Site Diary',
	'Public Site'
];

/** Tool configuration pages of an organisation (its defaults for new projects). */
const ORGANISATION_TOOL_SETTINGS = [
	'Mail',
	'Documents',
	'Contracts',
	'Budget Codes',
	'Procurement',
	'Inspections',
	'Incidents',
	'Injuries',
	'Observations',
	'Meetings',
	'Equipment',
	'Permits',
	'Submittals',
	'Program',
	'Method Statements',
	'Inductions',
	'Public Site'
];

const slug = (title: string) => title.toLowerCase().replace(/\s+/g, '-');

const toolSettingsItems = (titles: readonly string[]): SidebarEntry[] =>
	titles.map((title) => ({ title, url: `/tools/${slug(title)}` }));

function projectGroups(input: SidebarInput): SidebarGroup[] {
	const map = input.permissions;
	const counts = input.badgeCounts;
	const can = (tool: string, permission: string) => hasPermission(map, tool, permission);
	const when = <T>(condition: boolean, value: T): T[] => (condition ? [value] : []);
	const gated = (tool: string, entry: SidebarEntry) => when(hasTool(map, tool), entry);
	/** A register entry whose "+" needs a permission. */
	const register = (
		title: string,
		url: string,
		tool: string,
		permission: string,
		extra: Partial<SidebarEntry> = {}
	): SidebarEntry => ({
		title,
		url,
		...extra,
		...(can(tool, permission) ? { action: create(title, `${url}/create`) } : {})
	});

	const top: SidebarEntry[] = [
		{ title: 'Project Dashboard', url: '/dashboard', icon: 'dashboard' },
		{ title: 'My Items', url: '/my-items', icon: 'my-items', ...badge(counts.myItemsActionRequiredCount) },
		...when(input.isHost && hasTool(map, 'reports'), { title: 'Reports', url: '/reports', icon: 'reports' } as SidebarEntry)
	];

	const tools: SidebarEntry[] = [
		...gated('directory', {
			title: 'Directory',
			url: '/directory/people',
			icon: 'directory',
			items: [
				{ title: 'People', url: '/directory/people', action: create('People', '/directory/people/add') },
				{ title: 'Organisations', url: '/directory/organisations' },
				{ title: 'Distribution Groups', url: '/directory/distribution-groups' }
			]
		}),
		...gated('mail', {
			title: 'Mail',
			url: '/mail',
			icon: 'mail',
			...badge(input.mailOverdueCount),
			items: [
				{ title: 'Inbox', url: '/mail', action: create('Mail', '/mail/create') },
				{ title: 'Drafts', url: '/mail/drafts' }
			]
		}),
		...gated('ai_chat', {
			title: 'AI Chat',
			url: '/chat',
			icon: 'chat',
			items: [{ title: 'Conversations', url: '/chat', action: create('Conversation', '/chat?new=true') }]
		}),
		...gated('documents', {
			title: 'Documents',
			url: '/documents',
			icon: 'documents',
			items: [
				{ title: 'All Documents', url: '/documents', action: create('Document', '/documents/upload') },
				{ title: 'Temporary Documents', url: '/documents/temporary' },
				{ title: 'My Markups', url: '/documents/markups' },
				{ title: 'Transmittals', url: '/documents/transmittals' }
			]
		}),
		...when(input.isHost && hasTool(map, 'procurement'), {
			title: 'Procurement',
			url: '/procurement',
			icon: 'procurement',
			items: [{ title: 'All Packages', url: '/procurement', action: create('Package', '/procurement/create') }]
		} as SidebarEntry),
		...gated('contracts', {
			title: 'Contracts',
			url: '/contracts',
			icon: 'contracts',
			items: [
				register('All Contracts', '/contracts', 'contracts', 'can_create_contracts'),
				...when(can('contracts', 'can_manage_budget'), { title: 'Budget', url: '/contracts/budget' } as SidebarEntry),
				...when(can('contracts', 'can_approve_progress_claims'), {
					title: 'Workflows',
					url: '/contracts/workflows',
					...badge(counts.pendingApprovalsCount)
				} as SidebarEntry)
			]
		}),
		...gated('inspections', {
			title: 'Inspections',
			url: '/inspections',
			icon: 'inspections',
			items: [
				{ title: 'Dashboard', url: '/inspections' },
				{ title: 'My Inspections', url: '/inspections/mine' },
				{ title: 'All Inspections', url: '/inspections/all' },
				{ title: 'My Items', url: '/inspections/my-items' },
				{ title: 'Locations', url: '/inspections/locations' },
				{ title: 'Issues', url: '/inspections/issues', ...badge(counts.openInspectionIssueCount) },
				{ title: 'Plans', url: '/inspections/plans' }
			]
		}),
		...gated('incidents', {
			title: 'Incidents',
			url: '/incidents',
			icon: 'incidents',
			items: [
				register('Incident Register', '/incidents', 'incidents', 'can_manage_incidents'),
				{ title: 'Injury Register', url: '/incidents/injuries' }
			]
		}),
		...gated('observations', {
			title: 'Observations',
			url: '/observations',
			icon: 'observations',
			items: [register('Observation Register', '/observations', 'observations', 'can_manage_observations')]
		}),
		...gated('sds', {
			title: 'Safety Data Sheets',
			url: '/sds',
			icon: 'sds',
			items: [
				register('SDS Register', '/sds', 'sds', 'can_create_sds'),
				...when(can('sds', 'can_create_sds'), { title: 'Bulk Upload', url: '/sds/bulk-upload' } as SidebarEntry)
			]
		}),
		...gated('equipment', {
			title: 'Equipment',
			url: '/equipment',
			icon: 'equipment',
			items: [register('Equipment Register', '/equipment', 'equipment', 'can_create_equipment')]
		}),
		...gated('permits', {
			title: 'Permits',
			url: '/permits',
			icon: 'permits',
			items: [register('Permit Register', '/permits', 'permits', 'can_create_permits')]
		}),
		...gated('submittals', {
			title: 'Submittals',
			url: '/submittals',
			icon: 'submittals',
			items: [
				register('Submittal Register', '/submittals', 'submittals', 'can_create_submittals', badge(counts.pendingSubmittalReviewCount)),
				{ title: 'Packages', url: '/submittals/packages' }
			]
		}),
		...gated('program', {
			title: 'Program',
			url: '/program',
			icon: 'program',
			items: [register('Programs', '/program', 'program', 'can_create_program')]
		}),
		...gated('bookings', {
			title: 'Bookings',
			url: '/bookings',
			icon: 'bookings',
			items: [
				register('Board', '/bookings', 'bookings', 'can_create_bookings'),
				{ title: 'Week', url: '/bookings/week' },
				{ title: 'Register', url: '/bookings/register' }
			]
		}),
		...gated('method_statements', {
			title: 'Method Statements',
			url: '/method-statements',
			icon: 'method-statements',
			items: [register('SWMS Register', '/method-statements', 'method_statements', 'can_create_method_statements')]
		}),
		...gated('inductions', {
			title: 'Inductions',
			url: '/inductions',
			icon: 'inductions',
			items: [
				register('Personnel Register', '/inductions', 'inductions', 'can_create_inductions'),
				{ title: 'Awaiting Approval', url: '/inductions/awaiting-approval' },
				{ title: 'Expired Licences', url: '/inductions/expired-licences' }
			]
		}),
		...gated('site_diary', {
			title: 'Site Diary',
			url: '/site-diary',
			icon: 'site-diary',
			items: [register('Daily Log', '/site-diary', 'site_diary', 'can_create_site_diary')]
		}),
		...gated('site_messages', {
			title: 'Site Messages',
			url: '/site-messages',
			icon: 'site-messages',
			items: [register('Messages', '/site-messages', 'site_messages', 'can_create_site_messages')]
		}),
		...gated('photos', { title: 'Photos', url: '/photos', icon: 'photos' }),
		...gated('meetings', {
			title: 'Meetings',
			url: '/meetings',
			icon: 'meetings',
			items: [
				register('Meeting Register', '/meetings', 'meetings', 'can_create_meetings'),
				{ title: 'Actions', url: '/meetings/actions' }
			]
		}),
		...gated('whiteboard', { title: 'Whiteboard', url: '/whiteboard', icon: 'whiteboard' })
	];

	const administration: SidebarEntry[] = input.isHost
		? [
				...gated('settings', { title: 'Settings', url: '/settings', icon: 'settings' }),
				...gated('tools', {
					title: 'Tools',
					url: '/tools',
					icon: 'tools',
					items: toolSettingsItems(PROJECT_TOOL_SETTINGS)
				}),
				...gated('permissions', { title: 'Permissions', url: '/permissions', icon: 'permissions' })
			]
		: [];

	return [
		{ label: null, entries: top },
		{ label: 'Tools', entries: tools },
		{ label: 'Administration', entries: administration }
	];
}

function organisationGroups(input: SidebarInput): SidebarGroup[] {
	const map = input.permissions;
	const gated = (tool: string, entry: SidebarEntry) => (hasTool(map, tool) ? [entry] : []);

	const top: SidebarEntry[] = [
		{ title: 'Organisation Dashboard', url: '/dashboard', icon: 'dashboard' },
		...(input.isHost ? gated('reports', { title: 'Reports', url: '/reports', icon: 'reports' }) : [])
	];

	const tools: SidebarEntry[] = [
		...gated('directory', {
			title: 'Directory',
			url: '/directory/people',
			icon: 'directory',
			items: [{ title: 'People', url: '/directory/people', action: create('People', '/directory/people/add') }]
		}),
		...gated('documents', {
			title: 'Documents',
			url: '/documents',
			icon: 'documents',
			items: [{ title: 'All Documents', url: '/documents' }]
		}),
		...(input.organisationAccess ? gated('tenders', { title: 'Tenders', url: '/tenders', icon: 'tenders' }) : []),
		...gated('whiteboard', { title: 'Whiteboard', url: '/whiteboard', icon: 'whiteboard' }),
		{
			title: 'Equipment',
			url: '/equipment',
			icon: 'equipment',
			items: [{ title: 'Equipment Register', url: '/equipment' }]
		},
		{ title: 'Permits', url: '/permits', icon: 'permits', items: [{ title: 'Permits Register', url: '/permits' }] },
		{
			title: 'Method Statements',
			url: '/method-statements',
			icon: 'method-statements',
			items: [{ title: 'SWMS Register', url: '/method-statements' }]
		}
	];

	const administration: SidebarEntry[] = input.showOrganisationAdministration
		? [
				...gated('settings', { title: 'Settings', url: '/settings', icon: 'settings' }),
				...(input.isHost
					? gated('tools', {
							title: 'Tools',
							url: '/tools',
							icon: 'tools',
							items: toolSettingsItems(ORGANISATION_TOOL_SETTINGS)
						})
					: []),
				...gated('permissions', { title: 'Permissions', url: '/permissions', icon: 'permissions' }),
				...gated('user_applications', {
					title: 'User Applications',
					url: '/user-applications',
					icon: 'user-applications',
					...badge(input.pendingApplicationsCount)
				}),
				...gated('billing', { title: 'Billing', url: '/billing', icon: 'billing' })
			]
		: [];

	return [
		{ label: null, entries: top },
		{ label: 'Tools', entries: tools },
		{ label: 'Administration', entries: administration }
	];
}

function publicProjectGroups(): SidebarGroup[] {
	return [
		{
			label: null,
			entries: [
				{ title: 'New Induction', url: '/induction', icon: 'inductions' },
				{ title: 'Sign In / Sign Out', url: '/sign-in', icon: 'sign-in' },
				{ title: 'PPE Requirements', url: '/ppe', icon: 'ppe' },
				{ title: 'Permits', url: '/permits', icon: 'permits' },
				{ title: 'Safety Data Sheets', url: '/sds', icon: 'sds' },
				{ title: 'Contact Us', url: '/contact', icon: 'contact' }
			]
		}
	];
}

const ROOT_GROUPS: SidebarGroup[] = [
	{ label: null, entries: [{ title: 'My Dashboard', url: '/dashboard', icon: 'dashboard' }] }
];

const SETTINGS_GROUPS: SidebarGroup[] = [
	{
		label: 'Account',
		entries: [
			{ title: 'Profile', url: '/settings/account/profile', icon: 'account' },
			{ title: 'Preferences', url: '/settings/account/preferences', icon: 'settings' },
			{ title: 'Security & Access', url: '/settings/account/security', icon: 'permissions' },
			{ title: 'Personal Documents', url: '/settings/account/documents', icon: 'documents' },
			{ title: 'Tools', url: '/settings/tools', icon: 'tools' }
		]
	}
];

const ADMIN_GROUPS: SidebarGroup[] = [
	{
		label: null,
		entries: [
			{ title: 'Billing', url: '/admin/billing', icon: 'billing' },
			{ title: 'Email Previews', url: '/admin/email-previews', icon: 'email-previews' }
		]
	}
];

export function buildSidebar(input: SidebarInput): SidebarGroup[] {
	const ids = { organisationId: input.organisationId, projectId: input.projectId };
	let groups: SidebarGroup[];
	let base = '';
	switch (input.context) {
		case 'project':
			groups = projectGroups(input);
			base = contextBase('project', ids);
			break;
		case 'organisation':
			groups = organisationGroups(input);
			base = contextBase('organisation', ids);
			break;
		case 'public-project':
			groups = publicProjectGroups();
			base = `/${input.organisationId ?? ''}-p/${input.projectId ?? ''}`;
			break;
		case 'public-organisation':
			groups = [];
			break;
		case 'settings':
			groups = SETTINGS_GROUPS;
			break;
		case 'admin':
			groups = ADMIN_GROUPS;
			break;
		default:
			groups = ROOT_GROUPS;
	}
	return groups
		.filter((group) => group.entries.length > 0)
		.map((group) => ({ ...group, entries: group.entries.map((entry) => prefixed(entry, base)) }));
}

/** Every entry and sub-entry, depth first; the tour and tests look entries up by title. */
export function flattenEntries(groups: readonly SidebarGroup[]): SidebarEntry[] {
	const out: SidebarEntry[] = [];
	const walk = (entry: SidebarEntry) => {
		out.push(entry);
		entry.items?.forEach(walk);
	};
	groups.forEach((group) => group.entries.forEach(walk));
	return out;
}

function pathOf(url: string): string {
	return url.split(/[?#]/, 1)[0] ?? url;
}

/**
 * The URL of the entry that the current page belongs to: the longest entry path that is the page's
 * path or a parent of it. A parent entry then stays marked on the pages below it.
 */
export function activeEntryUrl(groups: readonly SidebarGroup[], pathname: string): string | null {
	let best: string | null = null;
	for (const entry of flattenEntries(groups)) {
		const path = pathOf(entry.url);
		const matches = pathname === path || pathname.startsWith(path.endsWith('/') ? path : `${path}/`);
		if (matches && (best === null || path.length > pathOf(best).length)) best = entry.url;
	}
	return best;
}
