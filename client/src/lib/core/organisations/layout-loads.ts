/**
 * The organisation and project layout loads: every page under "/{organisationId}" and
 * "/{organisationId}/{projectId}" gets its identity records and permission maps from here.
 */
import { z } from 'zod';
import {
	organisationRecord,
	permissionMap,
	permissionTemplateSummary,
	projectItem,
	projectRecord,
	userRecord,
	type OrganisationRecord,
	type PermissionMap,
	type PermissionTemplateSummary,
	type ProjectItem,
	type ProjectRecord,
	type UserRecord
} from '$lib/core/identity';
import { isRecord, loadPage, type PageResult } from '$lib/core/service';

/** True when `data` already carries every one of `fields`. */
export function hasFields(data: unknown, fields: readonly string[]): boolean {
	return isRecord(data) && fields.every((field) => data[field] !== undefined && data[field] !== null);
}

/**
 * Drops fields without a value, so a child layout never hides a parent layout's field (the user
 * record, the host flag) behind an `undefined` of its own.
 */
export function withoutUndefined<T extends object>(value: T): T {
	return Object.fromEntries(Object.entries(value).filter(([, field]) => field !== undefined)) as T;
}

export interface OrganisationLayoutData {
	user?: UserRecord;
	organisation: OrganisationRecord | null;
	projects: (ProjectItem & Partial<ProjectRecord>)[];
	organisationAccess: unknown;
	isUsersPrimaryOrganisation: boolean;
	isHostAccountType: boolean;
	isHostOrganisation: boolean;
	orgPermissions?: PermissionMap;
	pendingApplicationsCount: number;
	organisationPermissionTemplates: PermissionTemplateSummary[];
}

export interface ProjectLayoutData {
	project: ProjectRecord | null;
	projectAccess: unknown;
	isHostOrganisation?: boolean;
	projectPermissions?: PermissionMap;
}

const organisationLayoutAnswer = z.looseObject({
	user: userRecord.optional(),
	organisation: organisationRecord.nullish(),
	projects: z.array(projectItem).optional(),
	isUsersPrimaryOrganisation: z.boolean().optional(),
	isHostAccountType: z.boolean().optional(),
	isHostOrganisation: z.boolean().optional(),
	orgPermissions: permissionMap.optional(),
	pendingApplicationsCount: z.number().optional(),
	organisationPermissionTemplates: z.array(permissionTemplateSummary).optional()
});

const projectLayoutAnswer = z.looseObject({
	project: projectRecord.nullish(),
	isHostOrganisation: z.boolean().optional(),
	projectPermissions: permissionMap.optional()
});

/**
 * The organisation layout with how its load went: a layout turns a refusal (401, 403, 404) into
 * its own page instead of showing empty lists.
 */
export async function fetchOrganisationLayout<E extends object>(
	existing: E | null | undefined,
	organisationId: string
): Promise<PageResult<OrganisationLayoutData>> {
	if (hasFields(existing, ['organisation', 'projects'])) {
		return { ok: true, data: existing as unknown as OrganisationLayoutData };
	}
	const loaded = await loadPage(existing, {
		path: `/api/organisation/${encodeURIComponent(organisationId)}/layout`,
		schema: organisationLayoutAnswer,
		defaults: {
			user: undefined as UserRecord | undefined,
			organisation: null as OrganisationRecord | null,
			projects: [] as OrganisationLayoutData['projects'],
			organisationAccess: null as unknown,
			isUsersPrimaryOrganisation: false,
			isHostAccountType: false,
			isHostOrganisation: false,
			orgPermissions: undefined as PermissionMap | undefined,
			pendingApplicationsCount: 0,
			organisationPermissionTemplates: [] as PermissionTemplateSummary[]
		}
	});
	return { ...loaded, data: withoutUndefined(loaded.data) as OrganisationLayoutData };
}

export async function fetchProjectLayout<E extends object>(
	existing: E | null | undefined,
	organisationId: string,
	projectId: string
): Promise<PageResult<ProjectLayoutData>> {
	if (hasFields(existing, ['project', 'projectPermissions'])) {
		return { ok: true, data: existing as unknown as ProjectLayoutData };
	}
	const loaded = await loadPage(existing, {
		path: `/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/layout`,
		schema: projectLayoutAnswer,
		defaults: {
			project: null as ProjectRecord | null,
			projectAccess: null as unknown,
			isHostOrganisation: undefined as boolean | undefined,
			projectPermissions: undefined as PermissionMap | undefined
		}
	});
	return { ...loaded, data: withoutUndefined(loaded.data) as ProjectLayoutData };
}
