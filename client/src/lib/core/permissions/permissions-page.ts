/**
 * What the two permissions pages load, and the defaults that mark a failed load: the lists are
 * null until the service has answered.
 */
import { z } from 'zod';
import { loadPage } from '$lib/core/service';
import type { PermissionUser } from './assignments';
import type { PermissionRow } from './share';
import type { PermissionTemplate } from './templates';
import type { PermissionScope } from './vocabulary';

/** Both pages depend on this, so a change made on the page reloads just the page's data. */
export const PERMISSIONS_PAGE_DEPENDENCY = 'app:permissions-page';

export interface OrganisationPermissionsData {
	templates: PermissionTemplate[] | null;
	users: PermissionUser[] | null;
	projectTemplates: PermissionTemplate[] | null;
	templatePercentages: Record<string, unknown> | null;
}

export interface ProjectPermissionsData {
	templates: PermissionTemplate[] | null;
	rows: PermissionRow[] | null;
	projectUsers: PermissionUser[] | null;
}

const records = z.array(z.looseObject({})).optional();

const organisationPermissionsAnswer = z.looseObject({
	templates: records,
	users: records,
	projectTemplates: records,
	templatePercentages: z.record(z.string(), z.unknown()).optional()
});

const projectPermissionsAnswer = z.looseObject({ templates: records, rows: records, projectUsers: records });

export async function loadOrganisationPermissions(organisationId: string): Promise<OrganisationPermissionsData> {
	const loaded = await loadPage(null, {
		path: `/api/organisation/${encodeURIComponent(organisationId)}/permissions`,
		schema: organisationPermissionsAnswer,
		defaults: {
			templates: null,
			users: null,
			projectTemplates: null,
			templatePercentages: null
		} as OrganisationPermissionsData & Record<string, unknown>
	});
	return loaded.data;
}

export async function loadProjectPermissions(organisationId: string, projectId: string): Promise<ProjectPermissionsData> {
	const loaded = await loadPage(null, {
		path: `/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/permissions`,
		schema: projectPermissionsAnswer,
		defaults: { templates: null, rows: null, projectUsers: null } as ProjectPermissionsData & Record<string, unknown>
	});
	return loaded.data;
}

export const LOAD_PROBLEM_NOTICE =
	'There was an error loading or updating user permissions. Please try again or contact support if the issue persists.';

/** One section of template cards on a permissions page. */
export interface TemplateSectionSpec {
	scope: PermissionScope;
	title: string;
	description: string;
	addLabel: string;
	emptyTitle: string;
	emptyText: string;
	templates: PermissionTemplate[];
	shareOf: (template: PermissionTemplate) => number;
	/** Whether rename, delete and editing are offered (not for templates owned elsewhere). */
	manageable: (template: PermissionTemplate) => boolean;
}
