/**
 * Every tool of the interface, in sidebar order. A tool that lands sets `available` and its pages
 * replace the in-shell "not available yet" notice; the sidebar, search, tabs and permission checks
 * already know it from here.
 */
import { PROJECT_PERMISSION_AREAS } from '$lib/core/permissions/vocabulary';
import type { ToolCreateLink, ToolDescriptor } from './types';

const area = (name: keyof typeof PROJECT_PERMISSION_AREAS): readonly string[] => PROJECT_PERMISSION_AREAS[name];

const create = (path: string, label: string, permission?: string): ToolCreateLink =>
	permission ? { path, label, permission } : { path, label };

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
const ORGANISATION_TOOL_SETTINGS = PROJECT_TOOL_SETTINGS.filter(
	(title) => !['Locations', 'Bookings', 'Site Diary'].includes(title)
);

const toolSettingsLinks = (titles: readonly string[]) =>
	titles.map((title) => ({ title, path: `/tools/${title.toLowerCase().replace(/\s+/g, '-')}` }));

export const TOOLS: readonly ToolDescriptor[] = [
	{
		key: 'dashboard',
		title: 'Dashboard',
		icon: 'dashboard',
		routeWord: 'dashboard',
		permissionKeys: [],
		tabTitle: 'Dashboard',
		available: true,
		project: { section: 'top', path: '/dashboard', title: 'Project Dashboard', gated: false },
		organisation: { section: 'top', path: '/dashboard', title: 'Organisation Dashboard', gated: false }
	},
	{
		key: 'my_items',
		title: 'My Items',
		icon: 'my-items',
		routeWord: 'my-items',
		permissionKeys: [],
		tabTitle: 'My Items',
		available: false,
		project: { section: 'top', path: '/my-items', gated: false, badge: 'myItemsActionRequiredCount' }
	},
	{
		key: 'reports',
		title: 'Reports',
		icon: 'reports',
		routeWord: 'reports',
		permissionKeys: area('reports'),
		tabTitle: 'Reports',
		available: false,
		project: { section: 'top', path: '/reports', hostOnly: true },
		organisation: { section: 'top', path: '/reports', hostOnly: true }
	},
	{
		key: 'directory',
		title: 'Directory',
		icon: 'directory',
		routeWord: 'directory',
		permissionKeys: area('directory'),
		search: { label: 'Directory', rank: 0 },
		tabTitle: 'Directory',
		available: true,
		project: {
			section: 'tools',
			path: '/directory/people',
			items: [
				{ title: 'People', path: '/directory/people' },
				{ title: 'Organisations', path: '/directory/organisations' },
				{ title: 'Distribution Groups', path: '/directory/distribution-groups' }
			]
		},
		organisation: {
			section: 'tools',
			path: '/directory',
			items: [{ title: 'People', path: '/directory' }]
		}
	},
	{
		key: 'mail',
		title: 'Mail',
		icon: 'mail',
		routeWord: 'mail',
		permissionKeys: area('mail'),
		search: { label: 'Mail', rank: 1 },
		tabTitle: 'Mail',
		available: true,
		project: {
			section: 'tools',
			path: '/mail',
			badge: 'mailOverdueCount',
			items: [
				{ title: 'Inbox', path: '/mail', create: create('/mail/create', 'New mail') },
				{ title: 'Drafts', path: '/mail/drafts' }
			]
		}
	},
	{
		key: 'ai_chat',
		title: 'AI Chat',
		icon: 'chat',
		routeWord: 'chat',
		permissionKeys: area('ai_chat'),
		tabTitle: 'AI Chat',
		available: false,
		project: {
			section: 'tools',
			path: '/chat',
			items: [{ title: 'Conversations', path: '/chat', create: create('/chat?new=true', 'New conversation') }]
		}
	},
	{
		key: 'documents',
		title: 'Documents',
		icon: 'documents',
		routeWord: 'documents',
		permissionKeys: area('documents'),
		search: { label: 'Documents', rank: 2 },
		tabTitle: 'Documents',
		available: true,
		project: {
			section: 'tools',
			path: '/documents',
			items: [
				{ title: 'All Documents', path: '/documents', create: create('/documents/upload', 'Upload documents') },
				{ title: 'Temporary Documents', path: '/documents/temporary' },
				{ title: 'My Markups', path: '/documents/my-markups' },
				{ title: 'Transmittals', path: '/documents/transmittals' }
			]
		},
		organisation: {
			section: 'tools',
			path: '/documents',
			items: [{ title: 'All Documents', path: '/documents' }]
		}
	},
	{
		key: 'procurement',
		title: 'Procurement',
		icon: 'procurement',
		routeWord: 'procurement',
		permissionKeys: area('procurement'),
		search: { label: 'Procurement', rank: 4 },
		tabTitle: 'Procurement',
		available: false,
		project: {
			section: 'tools',
			path: '/procurement',
			hostOnly: true,
			items: [{ title: 'All Packages', path: '/procurement', create: create('/procurement/create', 'New package') }]
		}
	},
	{
		key: 'tenders',
		title: 'Tenders',
		icon: 'tenders',
		routeWord: 'tenders',
		permissionKeys: ['can_view_tenders', 'can_create_tenders', 'can_edit_tenders', 'can_delete_tenders'],
		search: { label: 'Tenders', rank: 5 },
		tabTitle: 'Tenders',
		available: false,
		organisation: { section: 'tools', path: '/tenders', needsOrganisationAccess: true }
	},
	{
		key: 'contracts',
		title: 'Contracts',
		icon: 'contracts',
		routeWord: 'contracts',
		permissionKeys: area('contracts'),
		search: { label: 'Contracts', rank: 3 },
		tabTitle: 'Contracts',
		available: false,
		project: {
			section: 'tools',
			path: '/contracts',
			items: [
				{
					title: 'All Contracts',
					path: '/contracts',
					create: create('/contracts/create', 'New contract', 'can_create_contracts')
				},
				{ title: 'Budget', path: '/contracts/budget', shownWith: 'can_manage_budget' },
				{
					title: 'Workflows',
					path: '/contracts/workflows',
					shownWith: 'can_approve_progress_claims',
					badge: 'pendingApprovalsCount'
				}
			]
		}
	},
	{
		key: 'inspections',
		title: 'Inspections',
		icon: 'inspections',
		routeWord: 'inspections',
		permissionKeys: area('inspections'),
		search: { label: 'Inspections', rank: 6 },
		tabTitle: 'Inspections',
		available: false,
		project: {
			section: 'tools',
			path: '/inspections',
			items: [
				{ title: 'Dashboard', path: '/inspections' },
				{ title: 'My Inspections', path: '/inspections/mine' },
				{ title: 'All Inspections', path: '/inspections/all' },
				{ title: 'My Items', path: '/inspections/my-items' },
				{ title: 'Locations', path: '/inspections/locations' },
				{ title: 'Issues', path: '/inspections/issues', badge: 'openInspectionIssueCount' },
				{ title: 'Plans', path: '/inspections/plans' }
			]
		}
	},
	{
		key: 'incidents',
		title: 'Incidents',
		icon: 'incidents',
		routeWord: 'incidents',
		permissionKeys: area('incidents'),
		search: { label: 'Incidents & Injuries', rank: 7 },
		tabTitle: 'Incidents',
		available: false,
		project: {
			section: 'tools',
			path: '/incidents',
			items: [
				{
					title: 'Incident Register',
					path: '/incidents',
					create: create('/incidents/create', 'Report incident', 'can_manage_incidents')
				},
				{ title: 'Injury Register', path: '/incidents/injuries' }
			]
		}
	},
	{
		key: 'observations',
		title: 'Observations',
		icon: 'observations',
		routeWord: 'observations',
		permissionKeys: area('observations'),
		search: { label: 'Observations', rank: 8 },
		tabTitle: 'Observations',
		available: false,
		project: {
			section: 'tools',
			path: '/observations',
			items: [
				{
					title: 'Observation Register',
					path: '/observations',
					create: create('/observations/create', 'New observation', 'can_manage_observations')
				}
			]
		}
	},
	{
		key: 'sds',
		title: 'Safety Data Sheets',
		icon: 'sds',
		routeWord: 'sds',
		permissionKeys: area('sds'),
		search: { label: 'Safety Data Sheets', rank: 10 },
		tabTitle: 'Safety Data Sheets',
		available: false,
		project: {
			section: 'tools',
			path: '/sds',
			items: [
				{ title: 'SDS Register', path: '/sds', create: create('/sds/create', 'New safety data sheet', 'can_create_sds') },
				{ title: 'Bulk Upload', path: '/sds/bulk-upload', shownWith: 'can_create_sds' }
			]
		}
	},
	{
		key: 'equipment',
		title: 'Equipment',
		icon: 'equipment',
		routeWord: 'equipment',
		permissionKeys: area('equipment'),
		search: { label: 'Equipment', rank: 11 },
		tabTitle: 'Equipment',
		available: false,
		project: {
			section: 'tools',
			path: '/equipment',
			items: [
				{
					title: 'Equipment Register',
					path: '/equipment',
					create: create('/equipment/create', 'New equipment', 'can_create_equipment')
				}
			]
		},
		organisation: {
			section: 'tools',
			path: '/equipment',
			gated: false,
			items: [{ title: 'Equipment Register', path: '/equipment' }]
		}
	},
	{
		key: 'permits',
		title: 'Permits',
		icon: 'permits',
		routeWord: 'permits',
		permissionKeys: area('permits'),
		search: { label: 'Permits', rank: 12 },
		tabTitle: 'Permits',
		available: false,
		project: {
			section: 'tools',
			path: '/permits',
			items: [
				{ title: 'Permit Register', path: '/permits', create: create('/permits/create', 'New permit', 'can_create_permits') }
			]
		},
		organisation: {
			section: 'tools',
			path: '/permits',
			gated: false,
			items: [{ title: 'Permits Register', path: '/permits' }]
		}
	},
	{
		key: 'submittals',
		title: 'Submittals',
		icon: 'submittals',
		routeWord: 'submittals',
		permissionKeys: area('submittals'),
		search: { label: 'Submittals', rank: 13 },
		tabTitle: 'Submittals',
		available: false,
		project: {
			section: 'tools',
			path: '/submittals',
			items: [
				{
					title: 'Submittal Register',
					path: '/submittals',
					badge: 'pendingSubmittalReviewCount',
					create: create('/submittals/create', 'New submittal', 'can_create_submittals')
				},
				{ title: 'Packages', path: '/submittals/packages' }
			]
		}
	},
	{
		key: 'program',
		title: 'Program',
		icon: 'program',
		routeWord: 'program',
		permissionKeys: area('program'),
		search: { label: 'Program', rank: 21 },
		tabTitle: 'Program',
		available: false,
		project: {
			section: 'tools',
			path: '/program',
			items: [{ title: 'Programs', path: '/program', create: create('/program/create', 'New program', 'can_create_program') }]
		}
	},
	{
		key: 'bookings',
		title: 'Bookings',
		icon: 'bookings',
		routeWord: 'bookings',
		permissionKeys: area('bookings'),
		search: { label: 'Bookings', rank: 14 },
		tabTitle: 'Bookings',
		available: false,
		project: {
			section: 'tools',
			path: '/bookings',
			items: [
				{ title: 'Board', path: '/bookings', create: create('/bookings/create', 'New booking', 'can_create_bookings') },
				{ title: 'Week', path: '/bookings/week' },
				{ title: 'Register', path: '/bookings/register' }
			]
		}
	},
	{
		key: 'method_statements',
		title: 'Method Statements',
		icon: 'method-statements',
		routeWord: 'method-statements',
		permissionKeys: area('method_statements'),
		search: { label: 'Method Statements', rank: 15 },
		tabTitle: 'Method Statements',
		available: false,
		project: {
			section: 'tools',
			path: '/method-statements',
			items: [
				{
					title: 'SWMS Register',
					path: '/method-statements',
					create: create('/method-statements/create', 'New SWMS', 'can_create_method_statements')
				}
			]
		},
		organisation: {
			section: 'tools',
			path: '/method-statements',
			gated: false,
			items: [{ title: 'SWMS Register', path: '/method-statements' }]
		}
	},
	{
		key: 'inductions',
		title: 'Inductions',
		icon: 'inductions',
		routeWord: 'inductions',
		permissionKeys: area('inductions'),
		search: { label: 'Inductions', rank: 16 },
		tabTitle: 'Inductions',
		available: false,
		project: {
			section: 'tools',
			path: '/inductions',
			items: [
				{
					title: 'Personnel Register',
					path: '/inductions',
					create: create('/inductions/create', 'New induction', 'can_create_inductions')
				},
				{ title: 'Awaiting Approval', path: '/inductions/awaiting-approval' },
				{ title: 'Expired Licences', path: '/inductions/expired-licences' }
			]
		}
	},
	{
		key: 'site_diary',
		title: 'Site Diary',
		icon: 'site-diary',
		routeWord: 'site-diary',
		permissionKeys: area('site_diary'),
		search: { label: 'Site Diary', rank: 17 },
		tabTitle: 'Site Diary',
		available: false,
		project: {
			section: 'tools',
			path: '/site-diary',
			items: [
				{ title: 'Daily Log', path: '/site-diary', create: create('/site-diary/create', 'New daily log', 'can_create_site_diary') }
			]
		}
	},
	{
		key: 'site_messages',
		title: 'Site Messages',
		icon: 'site-messages',
		routeWord: 'site-messages',
		permissionKeys: area('site_messages'),
		search: { label: 'Site Messages', rank: 18 },
		tabTitle: 'Site Messages',
		available: false,
		project: {
			section: 'tools',
			path: '/site-messages',
			items: [
				{
					title: 'Messages',
					path: '/site-messages',
					create: create('/site-messages/create', 'New site message', 'can_create_site_messages')
				}
			]
		}
	},
	{
		key: 'photos',
		title: 'Photos',
		icon: 'photos',
		routeWord: 'photos',
		permissionKeys: area('photos'),
		search: { label: 'Photos', rank: 19 },
		tabTitle: 'Photos',
		available: false,
		project: { section: 'tools', path: '/photos' }
	},
	{
		key: 'meetings',
		title: 'Meetings',
		icon: 'meetings',
		routeWord: 'meetings',
		permissionKeys: area('meetings'),
		search: { label: 'Meetings', rank: 9 },
		tabTitle: 'Meetings',
		available: false,
		project: {
			section: 'tools',
			path: '/meetings',
			items: [
				{
					title: 'Meeting Register',
					path: '/meetings',
					create: create('/meetings/create', 'New meeting', 'can_create_meetings')
				},
				{ title: 'Actions', path: '/meetings/actions' }
			]
		}
	},
	{
		key: 'whiteboard',
		title: 'Whiteboard',
		icon: 'whiteboard',
		routeWord: 'whiteboard',
		permissionKeys: area('whiteboards'),
		search: { label: 'Whiteboard', rank: 20 },
		tabTitle: 'Whiteboard',
		available: false,
		project: { section: 'tools', path: '/whiteboard' },
		// An organisation lists its whiteboard before the registers it shares with its projects.
		organisation: { section: 'tools', path: '/whiteboard', after: 'tenders' }
	},
	{
		key: 'settings',
		title: 'Settings',
		icon: 'settings',
		routeWord: 'settings',
		permissionKeys: area('settings'),
		search: { label: 'Settings', rank: 22 },
		tabTitle: 'Settings',
		available: true,
		project: { section: 'administration', path: '/settings', hostOnly: true },
		organisation: { section: 'administration', path: '/settings' }
	},
	{
		key: 'tools',
		title: 'Tools',
		icon: 'tools',
		routeWord: 'tools',
		permissionKeys: area('tools'),
		search: { label: 'Tools', rank: 23 },
		tabTitle: 'Tools',
		available: true,
		project: { section: 'administration', path: '/tools', hostOnly: true, items: toolSettingsLinks(PROJECT_TOOL_SETTINGS) },
		organisation: {
			section: 'administration',
			path: '/tools',
			hostOnly: true,
			items: toolSettingsLinks(ORGANISATION_TOOL_SETTINGS)
		}
	},
	{
		key: 'permissions',
		title: 'Permissions',
		icon: 'permissions',
		routeWord: 'permissions',
		permissionKeys: area('permissions'),
		tabTitle: 'Permissions',
		available: true,
		project: { section: 'administration', path: '/permissions', hostOnly: true },
		organisation: { section: 'administration', path: '/permissions' }
	},
	{
		key: 'user_applications',
		title: 'User Applications',
		icon: 'user-applications',
		routeWord: 'user-applications',
		permissionKeys: ['can_view_user_applications', 'can_manage_user_applications'],
		tabTitle: 'User Applications',
		available: true,
		organisation: { section: 'administration', path: '/user-applications', badge: 'pendingApplicationsCount' }
	},
	{
		key: 'billing',
		title: 'Billing',
		icon: 'billing',
		routeWord: 'billing',
		permissionKeys: ['can_view_billing', 'can_manage_billing'],
		tabTitle: 'Billing',
		available: false,
		organisation: { section: 'administration', path: '/billing' }
	},
	{
		key: 'account',
		title: 'Account Settings',
		icon: 'account',
		routeWord: 'settings',
		permissionKeys: [],
		tabTitle: 'Settings',
		available: true,
		personal: true
	},
	{
		key: 'profile',
		title: 'Profile',
		icon: 'account',
		routeWord: 'profile',
		permissionKeys: [],
		tabTitle: 'Profile',
		available: false,
		personal: true
	},
	{
		key: 'personal_reports',
		title: 'Reports',
		icon: 'reports',
		routeWord: 'reports',
		permissionKeys: [],
		tabTitle: 'Reports',
		available: false,
		personal: true
	},
	{
		key: 'administration',
		title: 'Administration',
		icon: 'billing',
		routeWord: 'admin',
		permissionKeys: [],
		search: { label: 'Administration', rank: 24 },
		tabTitle: 'Administration',
		available: false,
		personal: true
	}
];
