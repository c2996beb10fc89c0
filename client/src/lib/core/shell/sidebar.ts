/**
 * The navigation of each context, as data: which entries, in which order, with which sub-entries,
 * create actions and counts, given the user's permission map. Projects and organisations take
 * their tools from the tool registry; the sidebar component only draws the result.
 */
import { hasPermission, hasTool, type PermissionMap } from '$lib/core/permissions/access';
import { TOOLS } from '$lib/core/tools/registry';
import type {
	BadgeKey,
	SidebarSection,
	ToolCreateLink,
	ToolDescriptor,
	ToolIcon,
	ToolPlacement
} from '$lib/core/tools/types';
import { contextBase, type ShellContext } from './context';

export type SidebarIcon = ToolIcon;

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

function prefixed(entry: SidebarEntry, base: string): SidebarEntry {
	return {
		...entry,
		url: base + entry.url,
		...(entry.items ? { items: entry.items.map((item) => prefixed(item, base)) } : {}),
		...(entry.action ? { action: { ...entry.action, url: base + entry.action.url } } : {})
	};
}

const SECTIONS: readonly { section: SidebarSection; label: string | null }[] = [
	{ section: 'top', label: null },
	{ section: 'tools', label: 'Tools' },
	{ section: 'administration', label: 'Administration' }
];

/** The entries of a project or organisation, read from the tool registry. */
function scopedGroups(scope: 'project' | 'organisation', input: SidebarInput): SidebarGroup[] {
	const map = input.permissions;
	const counts: Partial<Record<BadgeKey, number>> = {
		...input.badgeCounts,
		mailOverdueCount: input.mailOverdueCount,
		pendingApplicationsCount: input.pendingApplicationsCount
	};
	const countOf = (key: BadgeKey | undefined) => (key ? badge(counts[key]) : {});
	const actionOf = (tool: string, link: ToolCreateLink | undefined) =>
		link && (!link.permission || hasPermission(map, tool, link.permission))
			? { action: { url: link.path, label: link.label } }
			: {};

	const shown = (tool: ToolDescriptor, placement: ToolPlacement): boolean => {
		if (placement.hostOnly && !input.isHost) return false;
		if (placement.needsOrganisationAccess && !input.organisationAccess) return false;
		if (placement.section === 'administration') {
			// A guest organisation's projects are run by their host; its own administration is only
			// offered in the user's own organisation.
			if (scope === 'project' && !input.isHost) return false;
			if (scope === 'organisation' && !input.showOrganisationAdministration) return false;
		}
		return placement.gated === false || hasTool(map, tool.key);
	};

	const entryOf = (tool: ToolDescriptor, placement: ToolPlacement): SidebarEntry => {
		const items = placement.items
			?.filter((link) => !link.shownWith || hasPermission(map, tool.key, link.shownWith))
			.map((link) => ({
				title: link.title,
				url: link.path,
				...countOf(link.badge),
				...actionOf(tool.key, link.create)
			}));
		return {
			title: placement.title ?? tool.title,
			url: placement.path,
			icon: tool.icon,
			...countOf(placement.badge),
			...actionOf(tool.key, placement.create),
			...(items ? { items } : {})
		};
	};

	const rank = (placement: ToolPlacement, index: number) => {
		const anchor = placement.after ? TOOLS.findIndex((tool) => tool.key === placement.after) : -1;
		return anchor >= 0 ? anchor + 0.5 : index;
	};
	const placed = TOOLS.flatMap((tool, index) => {
		const placement = tool[scope];
		return placement && shown(tool, placement) ? [{ tool, placement, order: rank(placement, index) }] : [];
	}).sort((a, b) => a.order - b.order);

	return SECTIONS.map(({ section, label }) => ({
		label,
		entries: placed
			.filter(({ placement }) => placement.section === section)
			.map(({ tool, placement }) => entryOf(tool, placement))
	}));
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
			groups = scopedGroups('project', input);
			base = contextBase('project', ids);
			break;
		case 'organisation':
			groups = scopedGroups('organisation', input);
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
