/**
 * What the interface knows about a tool, in one descriptor: the sidebar, global search, tab titles,
 * permission checks and the in-shell "not available yet" page all read it, so a new tool is
 * described once.
 */

export type ToolIcon =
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

/** Where a tool lives: inside a project, inside an organisation, or outside both (the user's own pages). */
export type ToolScope = 'project' | 'organisation' | 'personal';

/** The counts the layouts deliver for sidebar badges. */
export type BadgeKey =
	| 'pendingApprovalsCount'
	| 'openInspectionIssueCount'
	| 'pendingSubmittalReviewCount'
	| 'myItemsActionRequiredCount'
	| 'mailOverdueCount'
	| 'pendingApplicationsCount';

export interface ToolCreateLink {
	/** Path of the create page, relative to the context. */
	path: string;
	/** Accessible name of the "+" link. */
	label: string;
	/** Permission in this tool without which the "+" is not offered; none means always. */
	permission?: string;
}

/** A sub-entry of a tool in the sidebar. */
export interface ToolLink {
	title: string;
	/** Path relative to the context ("/{organisationId}" or "/{organisationId}/{projectId}"). */
	path: string;
	/** Permission in this tool without which the link is not shown. */
	shownWith?: string;
	badge?: BadgeKey;
	create?: ToolCreateLink;
}

export type SidebarSection = 'top' | 'tools' | 'administration';

/** How a tool shows in one context's sidebar. */
export interface ToolPlacement {
	section: SidebarSection;
	/** The tool's own entry; its sub-entries below. */
	path: string;
	/** Sidebar title when it differs from the tool's title. */
	title?: string;
	items?: readonly ToolLink[];
	badge?: BadgeKey;
	create?: ToolCreateLink;
	/** Shown only in host organisations. */
	hostOnly?: boolean;
	/** False for entries every member sees; otherwise the permission map must hold the tool. */
	gated?: boolean;
	/** Shown only with the organisation layout's `organisationAccess`. */
	needsOrganisationAccess?: boolean;
	/** Key of the tool this entry follows when its place differs from the registry's order. */
	after?: string;
}

export interface ToolDescriptor {
	/** The tool's key in permission maps and search categories. */
	key: string;
	title: string;
	icon: ToolIcon;
	/** First path word of the tool's pages under the context ("method-statements"). */
	routeWord: string;
	/** Permission keys a template can grant in this tool. */
	permissionKeys: readonly string[];
	/** Label of the tool's group in search results, and the group's place in the list. */
	search?: { label: string; rank: number };
	/** Tab title of a page whose path ends in the route word. */
	tabTitle: string;
	/** Whether the tool's pages are built; until then its address shows an in-shell notice. */
	available: boolean;
	/** Pages inside an available tool that are still to come, by address and name. */
	pendingPages?: readonly { path: string; title: string }[];
	project?: ToolPlacement;
	organisation?: ToolPlacement;
	/** The tool's pages sit outside any organisation ("/settings", "/admin"). */
	personal?: boolean;
}
