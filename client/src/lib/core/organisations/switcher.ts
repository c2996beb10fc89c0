/**
 * What the project switcher shows: which record its button names, and the projects matching the
 * search box, grouped by organisation.
 */
import type { OrganisationGroup } from './project-list.svelte';

export type SwitcherHeading =
	| { kind: 'project'; name: string; logo: string | null; subtitle: string }
	| { kind: 'organisation'; name: string; logo: string | null; subtitle: string }
	| { kind: 'get-started' }
	| { kind: 'select' };

export interface SwitcherContext {
	pathname: string;
	organisationId?: string;
	projectId?: string;
	project?: { name: string; logo?: string | null; organisationName?: string | null } | null;
	organisation?: { name: string; logo?: string | null } | null;
	organisationCount: number;
	activeOrganisationId?: string | null;
}

function isUserDashboard(pathname: string): boolean {
	return pathname === '/dashboard' || pathname === '/dashboard/';
}

export function switcherHeading(context: SwitcherContext): SwitcherHeading {
	if (context.projectId && context.project) {
		return {
			kind: 'project',
			name: context.project.name,
			logo: context.project.logo ?? null,
			subtitle: context.project.organisationName ?? context.organisation?.name ?? 'Project'
		};
	}
	if (context.organisationId && context.organisation) {
		return { kind: 'organisation', name: context.organisation.name, logo: context.organisation.logo ?? null, subtitle: 'Organisation' };
	}
	if (isUserDashboard(context.pathname) && context.organisationCount === 0 && !context.activeOrganisationId) {
		return { kind: 'get-started' };
	}
	return { kind: 'select' };
}

/** The groups whose name or projects match `query` (case-insensitive); all of them for a blank query. */
export function matchingGroups(groups: readonly OrganisationGroup[], query: string): OrganisationGroup[] {
	const needle = query.trim().toLowerCase();
	if (needle === '') return [...groups];
	return groups
		.map((group) => ({
			...group,
			projects: group.projects.filter((project) => project.name.toLowerCase().includes(needle))
		}))
		.filter((group) => group.projects.length > 0);
}
