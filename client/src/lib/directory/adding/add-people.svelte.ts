/**
 * The add pages: existing people added to a project (with a permission template) or to an
 * organisation. Rows that were added stay on the page, marked as added and disabled.
 */
import { z } from 'zod';
import { call, loadPage } from '$lib/core/service';
import { saveBlob } from '$lib/shared/register/engine/save-file';
import { formatRegisterDate } from '$lib/shared/format/dates';
import {
	addedToOrganisationText,
	addedToProjectText,
	csvText,
	DIRECTORY_CSV_NAME,
	DIRECTORY_CSV_TYPE
} from './adding-rules';
import { addNotifier, type AddNotifier } from './notices';

const text = z.string().nullish().transform((value) => value ?? null);
const segment = encodeURIComponent;

export const NOTHING_SELECTED = 'Please select at least one user to add';
export const NO_TEMPLATES = 'No permission templates available. Please create a permission template first.';
export const PROJECT_ADD_FAILURE = 'Failed to add user(s) to project';
export const ORGANISATION_ADD_FAILURE = 'Failed to add user(s) to organisation';

const projectCandidate = z.object({
	id: z.string(),
	userId: z.string(),
	fullName: z.string(),
	email: z.string(),
	jobTitle: text,
	avatarStorageKey: text,
	avatarUrl: text,
	organisationId: z.string(),
	organisationName: z.string(),
	dateJoined: z.string(),
	inProject: z.boolean()
});
export type ProjectCandidate = z.infer<typeof projectCandidate>;
const templateChoice = z.object({ id: z.string(), name: z.string() });
export type TemplateChoice = z.infer<typeof templateChoice>;

const projectCandidates = z.object({ people: z.array(projectCandidate), projectPermissionTemplates: z.array(templateChoice) });

const organisationCandidate = z.object({
	id: z.string(),
	userId: z.string(),
	fullName: z.string(),
	email: z.string(),
	jobTitle: text,
	avatarStorageKey: text,
	avatarUrl: text,
	activeOrganisationName: text,
	organisationMemberships: z.array(z.object({ organisationId: z.string(), name: z.string() })),
	dateCreated: z.string()
});
export type OrganisationCandidate = z.infer<typeof organisationCandidate>;
const organisationCandidates = z.object({ people: z.array(organisationCandidate) });

const addAnswer = z.object({ type: z.string().optional(), message: z.string().optional() });

export async function loadProjectCandidates(organisationId: string, projectId: string) {
	const result = await loadPage(null, {
		path: `/api/project/${segment(organisationId)}/${segment(projectId)}/directory/people/add`,
		schema: projectCandidates,
		defaults: { people: [] as ProjectCandidate[], projectPermissionTemplates: [] as TemplateChoice[] }
	});
	return { ...result.data, loaded: result.ok };
}

export async function loadOrganisationCandidates(organisationId: string) {
	const result = await loadPage(null, {
		path: `/api/organisation/${segment(organisationId)}/directory/add`,
		schema: organisationCandidates,
		defaults: { people: [] as OrganisationCandidate[] }
	});
	return { ...result.data, loaded: result.ok };
}

/** Which rows are chosen and which were added, shared by both add pages. */
class Selection {
	chosen = $state<string[]>([]);
	added = $state<string[]>([]);
	busy = $state(false);

	isAdded(id: string): boolean {
		return this.added.includes(id);
	}

	toggle(id: string): void {
		if (this.isAdded(id)) return;
		this.chosen = this.chosen.includes(id) ? this.chosen.filter((other) => other !== id) : [...this.chosen, id];
	}

	markAdded(ids: readonly string[]): void {
		this.added = [...new Set([...this.added, ...ids])];
		this.chosen = this.chosen.filter((id) => !ids.includes(id));
	}
}

/** Adding people of the project's organisations to the project, after choosing their template. */
export class AddToProjectFlow {
	readonly selection = new Selection();
	/** The ids waiting for the template dialog, or null while it is closed. */
	pending = $state<string[] | null>(null);
	templateId = $state('');
	templateError = $state<string | null>(null);

	readonly #projectId: string;
	readonly #notify: AddNotifier;

	constructor(projectId: string, people: readonly ProjectCandidate[], notify: AddNotifier = addNotifier) {
		this.#projectId = projectId;
		this.#notify = notify;
		this.selection.added = people.filter((person) => person.inProject).map((person) => person.id);
	}

	/** "Add Selected", or one row's add button: opens the template choice. */
	choose(ids?: readonly string[]): void {
		const chosen = ids ? [...ids] : [...this.selection.chosen];
		if (chosen.length === 0) {
			this.#notify.error(NOTHING_SELECTED);
			return;
		}
		this.pending = chosen;
		this.templateError = null;
	}

	cancel(): void {
		if (!this.selection.busy) this.pending = null;
	}

	/** "Add to Project". */
	async add(): Promise<boolean> {
		const ids = this.pending;
		if (!ids || this.selection.busy) return false;
		if (!this.templateId) {
			this.templateError = 'Permission template is required';
			return false;
		}
		this.selection.busy = true;
		const result = await call(`/api/directory/${segment(this.#projectId)}/users/add`, addAnswer, {
			method: 'POST',
			json: { userOrgUserIds: ids, projectPermissionTemplateId: this.templateId },
			failure: PROJECT_ADD_FAILURE
		});
		this.selection.busy = false;
		if (!result.ok) {
			this.#notify.error(result.error);
			return false;
		}
		this.pending = null;
		this.selection.markAdded(ids);
		if (result.value.type === 'info') this.#notify.info(result.value.message ?? addedToProjectText(ids.length));
		else this.#notify.success(addedToProjectText(ids.length));
		return true;
	}
}

/** Adding people on the organisation's projects to the organisation. */
export class AddToOrganisationFlow {
	readonly selection = new Selection();
	readonly #organisationId: string;
	readonly #notify: AddNotifier;

	constructor(organisationId: string, notify: AddNotifier = addNotifier) {
		this.#organisationId = organisationId;
		this.#notify = notify;
	}

	/** One row's add button (`ids` of one), or "Add Selected". */
	async add(ids?: readonly string[]): Promise<boolean> {
		const chosen = ids ? [...ids] : [...this.selection.chosen];
		if (chosen.length === 0) {
			this.#notify.error(NOTHING_SELECTED);
			return false;
		}
		if (this.selection.busy) return false;
		this.selection.busy = true;
		const result = await call(`/api/directory/organisations/${segment(this.#organisationId)}/users/add`, addAnswer, {
			method: 'POST',
			json: chosen.length === 1 ? { userId: chosen[0] } : { userIds: chosen },
			failure: ORGANISATION_ADD_FAILURE
		});
		this.selection.busy = false;
		if (!result.ok) {
			this.#notify.error(result.error);
			return false;
		}
		this.selection.markAdded(chosen);
		if (result.value.type === 'info') this.#notify.info(result.value.message ?? addedToOrganisationText(chosen.length));
		else this.#notify.success(addedToOrganisationText(chosen.length));
		return true;
	}
}

/** The organisation add page's list as "directory_users.csv". */
export function organisationCandidatesCsv(people: readonly OrganisationCandidate[]): string {
	return csvText(
		['Name', 'Email', 'Job Title', 'Active Org', 'Memberships', 'Date Created'],
		people.map((person) => [
			person.fullName,
			person.email,
			person.jobTitle,
			person.activeOrganisationName,
			person.organisationMemberships.map((membership) => membership.name).join('; '),
			formatRegisterDate(person.dateCreated)
		])
	);
}

export function exportOrganisationCandidates(people: readonly OrganisationCandidate[]): void {
	saveBlob(new Blob([organisationCandidatesCsv(people)], { type: DIRECTORY_CSV_TYPE }), DIRECTORY_CSV_NAME);
}

