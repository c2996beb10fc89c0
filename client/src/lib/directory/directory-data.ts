/**
 * The directory's records as the service sends them (organisation and project people, the
 * project's member organisations), the page loaders, removal of people, and the few rules the
 * pages share: a person's display name and picture, induction labels, the inducted filter.
 */
import { z } from 'zod';
import { loadPage } from '$lib/core/service';
import { fillCount, type SimpleBulkDelete } from '$lib/shared/register/engine';

const text = z.string().nullish();

export const directoryPersonSchema = z.object({
	/** The membership removal names: organisation membership, or project membership on project pages. */
	id: z.string(),
	userId: z.string(),
	organisationUserId: text,
	firstName: text,
	lastName: text,
	email: z.string(),
	avatarUrl: text,
	avatarStorageKey: text,
	jobTitle: text,
	phoneNumber: text,
	dateOfBirth: text,
	organisationId: text,
	organisationName: text,
	organisationLogoUrl: text,
	discipline: text,
	permissionTemplateId: text,
	permissionTemplateName: z.string(),
	dateCreated: z.string(),
	inductionStatus: text
});
export type DirectoryPerson = z.infer<typeof directoryPersonSchema>;

/** A row of the registers: the person with the name the Name column sorts, filters and exports. */
export type DirectoryRow = DirectoryPerson & { name: string };

const memberSchema = z.object({
	id: z.string(),
	userId: z.string(),
	firstName: text,
	lastName: text,
	email: z.string(),
	jobTitle: text,
	avatarStorageKey: text,
	avatarUrl: text
});
export type OrganisationMember = z.infer<typeof memberSchema>;

export const memberOrganisationSchema = z.object({
	organisationId: z.string(),
	name: z.string(),
	logoUrl: text,
	description: text,
	discipline: text,
	accountingLink: text,
	memberCount: z.number(),
	dateCreated: text,
	members: z.array(memberSchema)
});
export type MemberOrganisation = z.infer<typeof memberOrganisationSchema> & { id: string };

const choiceSchema = z.object({ id: z.string(), name: z.string() });

const directoryAnswer = z.object({
	directory: z.array(directoryPersonSchema),
	canAddPeople: z.boolean(),
	canRemovePeople: z.boolean(),
	/** Project pages, for the create-account dialog: the organisations taking part and the templates. */
	organisations: z.array(choiceSchema).optional().default([]),
	projectPermissionTemplates: z.array(choiceSchema).optional().default([])
});
const organisationsAnswer = z.object({ organisations: z.array(memberOrganisationSchema) });

export function personName(person: { firstName?: string | null; lastName?: string | null; email?: string }): string {
	const name = [person.firstName, person.lastName].filter((part) => part && part.trim() !== '').join(' ');
	return name || person.email || '';
}

/** The picture of a person: their stored avatar, else the address they came with, else none (initials). */
export function personPicture(person: { avatarStorageKey?: string | null; avatarUrl?: string | null }): string | null {
	if (person.avatarStorageKey) return `/api/settings/account/profile/avatar/${encodeURIComponent(person.avatarStorageKey)}`;
	return person.avatarUrl || null;
}

export function withNames(people: readonly DirectoryPerson[]): DirectoryRow[] {
	return people.map((person) => ({ ...person, name: personName(person) }));
}

export const INDUCTION_LABELS: Readonly<Record<string, string>> = {
	inducted: 'Inducted',
	pre_approved: 'Pre-Approved',
	awaiting_approval: 'Awaiting Approval',
	awaiting_induction: 'Awaiting Induction',
	test_failed: 'Test Failed',
	rejected: 'Rejected',
	invalidated: 'Invalidated',
	deactivated: 'Deactivated'
};

export function inductionLabel(status: string | null | undefined): string {
	if (!status) return '';
	return INDUCTION_LABELS[status] ?? status;
}

/** Workers whose induction is complete are left out until the page is asked to show them. */
export function visiblePeople<P extends { inductionStatus?: string | null }>(people: readonly P[], showInducted: boolean): P[] {
	return showInducted ? [...people] : people.filter((person) => person.inductionStatus !== 'inducted');
}

const segment = encodeURIComponent;

/** What the directory pages' loads depend on, so a removal can reload them. */
export const DIRECTORY_DEPENDENCY = 'app:directory';

/** The address a page reloads to after an addition, carrying its message as the `success` notice. */
export function withSuccessNotice(url: URL, message: string): string {
	const next = new URL(url);
	next.searchParams.set('success', message);
	next.searchParams.delete('userId');
	return `${next.pathname}${next.search}`;
}

export interface DirectoryPageData {
	directory: DirectoryRow[];
	canAddPeople: boolean;
	canRemovePeople: boolean;
	organisations: { id: string; name: string }[];
	projectPermissionTemplates: { id: string; name: string }[];
	/** False when the service could not be asked: the page shows its defaults. */
	loaded: boolean;
}

async function loadDirectory(existing: object | null | undefined, path: string): Promise<DirectoryPageData> {
	const result = await loadPage(existing, {
		path,
		schema: directoryAnswer,
		defaults: {
			directory: [] as DirectoryPerson[],
			canAddPeople: false,
			canRemovePeople: false,
			organisations: [] as { id: string; name: string }[],
			projectPermissionTemplates: [] as { id: string; name: string }[]
		}
	});
	return { ...result.data, directory: withNames(result.data.directory), loaded: result.ok };
}

export function loadOrganisationDirectory(existing: object | null | undefined, organisationId: string) {
	return loadDirectory(existing, `/api/organisation/${segment(organisationId)}/directory`);
}

export function loadProjectDirectory(existing: object | null | undefined, organisationId: string, projectId: string) {
	return loadDirectory(existing, `/api/project/${segment(organisationId)}/${segment(projectId)}/directory/people`);
}

export async function loadMemberOrganisations(
	existing: object | null | undefined,
	organisationId: string,
	projectId: string
): Promise<{ organisations: MemberOrganisation[]; loaded: boolean }> {
	const result = await loadPage(existing, {
		path: `/api/project/${segment(organisationId)}/${segment(projectId)}/directory/organisations`,
		schema: organisationsAnswer,
		defaults: { organisations: [] as z.infer<typeof memberOrganisationSchema>[] }
	});
	return {
		organisations: result.data.organisations.map((organisation) => ({ ...organisation, id: organisation.organisationId })),
		loaded: result.ok
	};
}

export const REMOVE_FAILURE = 'Failed to delete users';

/** Where a person is removed from: the organisation's directory, or a project's. */
export type RemovalPlace = { organisationId: string } | { projectId: string };

export function removalPath(place: RemovalPlace, membershipId: string): string {
	return 'projectId' in place
		? `/api/directory/${segment(place.projectId)}/users/${segment(membershipId)}`
		: `/api/directory/organisations/${segment(place.organisationId)}/users/${segment(membershipId)}`;
}

function removal(register: string, where: 'organisation' | 'project'): SimpleBulkDelete {
	return {
		register,
		title: 'Delete Users',
		text: (n) => fillCount(`This will remove {n} user{s} from this ${where}. This cannot be undone.`, n),
		confirm: (n) => fillCount('Delete User{s}', n),
		path: (record, page) =>
			removalPath(where === 'project' ? { projectId: page.projectId } : { organisationId: page.organisationId }, String(record.id)),
		success: (n) => fillCount('Successfully deleted {n} user{s}', n),
		failure: REMOVE_FAILURE
	};
}

/** Removal as the registers' bulk "Delete": one request per selected person, by their membership id. */
export const ORGANISATION_REMOVAL = removal('directory', 'organisation');
export const PROJECT_REMOVAL = removal('directory-people', 'project');
