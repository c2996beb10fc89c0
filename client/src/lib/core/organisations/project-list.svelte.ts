/**
 * The user's organisations and projects as the project switcher and the dashboards show them. It
 * is built from the root layout's header and refreshed from the header-data operation after a
 * project is created or a logo changes.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';
import { headerOrganisation, projectItem, type HeaderOrganisation, type LayoutHeader, type ProjectItem } from '$lib/core/identity';

export interface OrganisationGroup {
	id: string;
	name: string;
	logo: string | null;
	projects: ProjectItem[];
}

export interface HeaderData {
	organisations: HeaderOrganisation[];
	projects: ProjectItem[];
}

export type HeaderDataSource = () => Promise<HeaderData | null>;

const CACHE_STAMP = '?t=';

function withoutStamp(logo: string): string {
	const at = logo.indexOf(CACHE_STAMP);
	return at < 0 ? logo : logo.slice(0, at);
}

/**
 * The logo to keep when a list is rebuilt: a stamped logo (one just uploaded, stamped so the image
 * is fetched again) survives a rebuild that brings the same image unstamped; a different or a
 * removed image replaces it.
 */
export function keptLogo(previous: string | null | undefined, incoming: string | null | undefined): string | null {
	const next = incoming ?? null;
	if (!previous || !next || !previous.includes(CACHE_STAMP)) return next;
	return withoutStamp(previous) === withoutStamp(next) ? previous : next;
}

/** Groups projects under their organisations, both in the order the answer lists them. */
export function groupByOrganisation(
	organisations: readonly HeaderOrganisation[],
	projects: readonly ProjectItem[]
): OrganisationGroup[] {
	const groups = new Map<string, OrganisationGroup>();
	for (const organisation of organisations) {
		if (groups.has(organisation.id)) continue;
		groups.set(organisation.id, {
			id: organisation.id,
			name: organisation.name,
			logo: organisation.logo ?? null,
			projects: []
		});
	}
	for (const project of projects) {
		let group = groups.get(project.organisationId);
		if (!group) {
			// A project of an organisation the header does not list on its own (e.g. a guest's
			// project access) still gets its group, named after the project's organisation.
			group = {
				id: project.organisationId,
				name: project.organisationName ?? '',
				logo: null,
				projects: []
			};
			groups.set(project.organisationId, group);
		}
		group.projects.push(project);
	}
	return [...groups.values()];
}

const headerData = z.looseObject({
	organisations: z.array(headerOrganisation).default([]),
	projects: z.array(projectItem).default([])
});

const fetchHeaderData: HeaderDataSource = async () => {
	const read = await call('/api/projects/info/header-data', headerData, { failure: 'Failed to load projects' });
	return read.ok ? read.value : null;
};

export class ProjectList {
	projects = $state<ProjectItem[]>([]);
	organisations = $state<OrganisationGroup[]>([]);
	#header: LayoutHeader | null | undefined = undefined;
	readonly #source: HeaderDataSource;

	constructor(header?: LayoutHeader | null, source: HeaderDataSource = fetchHeaderData) {
		this.#source = source;
		if (header) this.syncWithHeader(header);
	}

	/**
	 * Rebuilds the list from a root layout header. Calling it again with the same header object
	 * does nothing, so every component that needs the list may call it.
	 */
	syncWithHeader(header: LayoutHeader | null | undefined): void {
		if (header === this.#header) return;
		this.#header = header;
		this.#rebuild({ organisations: header?.organisations ?? [], projects: header?.projects ?? [] });
	}

	/** Finds a project by id. */
	project(projectId: string | undefined): ProjectItem | undefined {
		return projectId ? this.projects.find((project) => project.projectId === projectId) : undefined;
	}

	/** Finds an organisation group by id. */
	organisation(organisationId: string | undefined): OrganisationGroup | undefined {
		return organisationId ? this.organisations.find((group) => group.id === organisationId) : undefined;
	}

	/** Merges changes into a project, both in the flat list and inside its organisation. */
	updateProject(projectId: string, changes: Partial<Omit<ProjectItem, 'projectId'>>): void {
		const merge = (project: ProjectItem) =>
			project.projectId === projectId ? { ...project, ...changes, projectId } : project;
		this.projects = this.projects.map(merge);
		this.organisations = this.organisations.map((group) => ({
			...group,
			projects: group.projects.map(merge)
		}));
	}

	/** Merges changes into an organisation (its projects keep their own records). */
	updateOrganisation(
		organisationId: string,
		changes: Partial<Pick<OrganisationGroup, 'name' | 'logo'>>
	): void {
		this.organisations = this.organisations.map((group) =>
			group.id === organisationId ? { ...group, ...changes, id: organisationId } : group
		);
		if (changes.name !== undefined) {
			this.projects = this.projects.map((project) =>
				project.organisationId === organisationId
					? { ...project, organisationName: changes.name }
					: project
			);
		}
	}

	/**
	 * Re-reads the header data and replaces only the logos, stamped so that an image stored again
	 * under the same key is fetched anew. Returns whether the service answered.
	 */
	async refreshLogos(now: () => number = Date.now): Promise<boolean> {
		const fresh = await this.#source();
		if (!fresh) return false;
		const stamp = (logo: string | null | undefined) =>
			logo ? `${withoutStamp(logo)}${CACHE_STAMP}${now()}` : null;
		const organisationLogos = new Map(fresh.organisations.map((o) => [o.id, stamp(o.logo)]));
		const projectLogos = new Map(fresh.projects.map((p) => [p.projectId, stamp(p.logo)]));
		const withProjectLogo = (project: ProjectItem) =>
			projectLogos.has(project.projectId)
				? { ...project, logo: projectLogos.get(project.projectId) ?? null }
				: project;
		this.projects = this.projects.map(withProjectLogo);
		this.organisations = this.organisations.map((group) => ({
			...group,
			logo: organisationLogos.has(group.id) ? (organisationLogos.get(group.id) ?? null) : group.logo,
			projects: group.projects.map(withProjectLogo)
		}));
		return true;
	}

	/** Re-reads the header data and rebuilds the whole list. Returns whether the service answered. */
	async refreshProjects(): Promise<boolean> {
		const fresh = await this.#source();
		if (!fresh) return false;
		this.#rebuild(fresh);
		return true;
	}

	#rebuild(data: HeaderData): void {
		const previousProjectLogos = new Map(this.projects.map((p) => [p.projectId, p.logo]));
		const previousOrganisationLogos = new Map(this.organisations.map((o) => [o.id, o.logo]));
		const projects = data.projects.map((project) => ({
			...project,
			logo: keptLogo(previousProjectLogos.get(project.projectId), project.logo)
		}));
		const organisations = data.organisations.map((organisation) => ({
			...organisation,
			logo: keptLogo(previousOrganisationLogos.get(organisation.id), organisation.logo)
		}));
		this.projects = projects;
		this.organisations = groupByOrganisation(organisations, projects);
	}
}

/** The list the shell, the project switcher and the dashboards share for the life of the page. */
export const projectList = new ProjectList();
