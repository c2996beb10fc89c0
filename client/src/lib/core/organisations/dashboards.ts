/**
 * The data behind the user dashboard and the organisation overview: which organisations and
 * projects to show, and how the overview pages through projects.
 */
import type { OrganisationGroup } from './project-list.svelte';
import type { AccountType, ProjectItem } from '$lib/core/identity';
import { organisationPortalLink } from '$lib/shared/public-links/public-links';

export interface DashboardOrganisation {
	id: string;
	name: string;
	logo?: string | null;
	logoUrl?: string | null;
	avatarUrl?: string | null;
	accountType?: AccountType | null;
	canCreateProjects?: boolean;
	projects?: ProjectItem[];
}

export interface DashboardGroup {
	id: string;
	name: string;
	logo: string | null;
	accountType: AccountType | null;
	canCreateProjects: boolean;
	projects: ProjectItem[];
}

/**
 * The groups the user dashboard shows: the dashboard answer's organisations with their projects
 * (nested, else taken from the answer's project list), or, when the answer carried none, the
 * project list of the layout.
 */
export function dashboardGroups(
	organisations: readonly DashboardOrganisation[],
	projects: readonly ProjectItem[],
	fallback: readonly OrganisationGroup[]
): DashboardGroup[] {
	if (organisations.length === 0) {
		return fallback.map((group) => ({
			id: group.id,
			name: group.name,
			logo: group.logo,
			accountType: null,
			canCreateProjects: false,
			projects: group.projects
		}));
	}
	return organisations.map((organisation) => ({
		id: organisation.id,
		name: organisation.name,
		logo: organisation.logo ?? organisation.logoUrl ?? organisation.avatarUrl ?? null,
		accountType: organisation.accountType ?? null,
		canCreateProjects: organisation.canCreateProjects ?? organisation.accountType === 'host',
		projects: organisation.projects ?? projects.filter((project) => project.organisationId === organisation.id)
	}));
}

/** Truthy preference values as the service stores them: true, 1 or "1"/"true". */
export function isSet(value: unknown): boolean {
	return value === true || value === 1 || value === '1' || value === 'true';
}

export interface ProjectPage<T> {
	items: T[];
	/** 1-based index of the first item shown; 0 when there is nothing. */
	first: number;
	last: number;
	total: number;
	page: number;
	pageCount: number;
}

/** One page of `items`; a page number past the end shows the last page. */
export function pageOf<T>(items: readonly T[], page: number, pageSize: number): ProjectPage<T> {
	const total = items.length;
	const pageCount = Math.max(1, Math.ceil(total / pageSize));
	const current = Math.min(Math.max(1, Math.floor(page)), pageCount);
	const start = (current - 1) * pageSize;
	const shown = items.slice(start, start + pageSize);
	return {
		items: shown,
		first: shown.length === 0 ? 0 : start + 1,
		last: start + shown.length,
		total,
		page: current,
		pageCount
	};
}

/** Archived projects are shown only when asked for. */
export function visibleProjects<T extends { isArchived?: boolean; archivedAt?: string | null }>(
	projects: readonly T[],
	showArchived: boolean
): T[] {
	return showArchived ? [...projects] : projects.filter((project) => !isArchived(project));
}

export function isArchived(project: { isArchived?: boolean; archivedAt?: string | null }): boolean {
	return project.isArchived === true || (typeof project.archivedAt === 'string' && project.archivedAt !== '');
}

/** The organisation's public page: the service origin, "/", the organisation id and "-p/". */
export function publicSiteAddress(serviceOrigin: string, organisationId: string): string {
	return organisationPortalLink(serviceOrigin, organisationId);
}

export interface SetupStep {
	/** The service's name for the step, when it gives one. */
	key: string | null;
	label: string;
	done: boolean;
	href: string | null;
}

function words(key: string): string {
	const spaced = key.replace(/[_-]+/g, ' ').replace(/([a-z])([A-Z])/g, '$1 $2').toLowerCase();
	return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/**
 * The checklist of the setup card. The service decides what the steps are; it sends them either
 * as a list (`steps` or the value itself) of `label`/`title` with `completed`/`done`, or as an
 * object of step names and flags.
 */
export function setupSteps(progress: unknown): SetupStep[] {
	if (typeof progress !== 'object' || progress === null) return [];
	const record = progress as Record<string, unknown>;
	const list = Array.isArray(progress) ? progress : Array.isArray(record.steps) ? record.steps : null;
	if (list) {
		return list
			.filter((step): step is Record<string, unknown> => typeof step === 'object' && step !== null)
			.map((step) => ({
				key: typeof step.key === 'string' ? step.key : null,
				label: String(step.label ?? step.title ?? (typeof step.key === 'string' ? words(step.key) : '')),
				done: step.completed === true || step.done === true,
				href: typeof step.href === 'string' ? step.href : null
			}))
			.filter((step) => step.label !== '');
	}
	return Object.entries(record)
		.filter(([key, value]) => typeof value === 'boolean' && key !== 'dismissed')
		.map(([key, value]) => ({ key, label: words(key), done: value === true, href: null }));
}

/** Project answers name the id `projectId` in lists and `id` in records. */
export function projectIdOf(project: { projectId?: string; id?: string }): string {
	return project.projectId ?? project.id ?? '';
}

/**
 * The checklist as this organisation can use it: a guest organisation keeps no tool defaults (it
 * runs no projects), and a step links only to a page that is built.
 */
export function usableSetupSteps(
	steps: readonly SetupStep[],
	accountType: string | null,
	pageExists: (url: string) => boolean
): SetupStep[] {
	return steps
		.filter((step) => !(accountType === 'guest' && step.key === 'toolDefaults'))
		.map((step) => (step.href && !pageExists(step.href) ? { ...step, href: null } : step));
}
