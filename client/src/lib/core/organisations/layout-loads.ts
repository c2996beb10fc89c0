/**
 * The organisation and project layout loads: every page under "/{organisationId}" and
 * "/{organisationId}/{projectId}" gets its identity records and permission maps from here.
 */
import { loadPageData } from '../load';
import type {
	OrganisationRecord,
	PermissionMap,
	PermissionTemplateSummary,
	ProjectItem,
	ProjectRecord,
	UserRecord
} from './types';

function isObject(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null;
}

/** True when `data` already carries every one of `fields`. */
export function hasFields(data: unknown, fields: readonly string[]): boolean {
	return isObject(data) && fields.every((field) => data[field] !== undefined && data[field] !== null);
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

export async function loadOrganisationLayout<E extends object>(
	existing: E | null | undefined,
	organisationId: string
): Promise<OrganisationLayoutData> {
	if (hasFields(existing, ['organisation', 'projects'])) return existing as unknown as OrganisationLayoutData;
	const loaded = await loadPageData(existing, {
		path: `/api/organisation/${encodeURIComponent(organisationId)}/layout`,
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
	return withoutUndefined(loaded) as OrganisationLayoutData;
}

export async function loadProjectLayout<E extends object>(
	existing: E | null | undefined,
	organisationId: string,
	projectId: string
): Promise<ProjectLayoutData> {
	if (hasFields(existing, ['project', 'projectPermissions'])) return existing as unknown as ProjectLayoutData;
	const loaded = await loadPageData(existing, {
		path: `/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/layout`,
		defaults: {
			project: null as ProjectRecord | null,
			projectAccess: null as unknown,
			isHostOrganisation: undefined as boolean | undefined,
			projectPermissions: undefined as PermissionMap | undefined
		}
	});
	return withoutUndefined(loaded) as ProjectLayoutData;
}
