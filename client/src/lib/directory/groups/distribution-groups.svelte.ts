/**
 * Distribution groups of a project: the groups with their members, the project's people to choose
 * members from, and the calls that change them. Each change reloads the page's data through
 * `reload`; a failure keeps the dialog open with what was typed.
 */
import { z } from 'zod';
import { call, loadPage } from '$lib/core/service';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { personName } from '../directory-data';

const text = z.string().nullish().transform((value) => value ?? null);
const segment = encodeURIComponent;

const memberSchema = z.object({
	id: z.string(),
	userId: z.string(),
	firstName: text,
	lastName: text,
	email: z.string(),
	avatarStorageKey: text,
	avatarUrl: text
});
export type GroupMember = z.infer<typeof memberSchema>;

const groupSchema = z.object({
	id: z.string(),
	name: z.string(),
	description: text,
	dateCreated: z.string(),
	members: z.array(memberSchema)
});
export type DistributionGroup = z.infer<typeof groupSchema>;

const personSchema = z.object({
	/** The project membership id, which is what a group's members are added by. */
	id: z.string(),
	userId: z.string(),
	firstName: text,
	lastName: text,
	email: z.string(),
	jobTitle: text,
	organisationName: text,
	avatarStorageKey: text,
	avatarUrl: text
});
export type GroupCandidate = z.infer<typeof personSchema>;

const groupsAnswer = z.object({ groups: z.array(groupSchema), people: z.array(personSchema), canManage: z.boolean() });
export type GroupsPageData = z.infer<typeof groupsAnswer> & { loaded: boolean };

export const GROUPS_DEPENDENCY = 'app:distribution-groups';

export async function loadDistributionGroups(organisationId: string, projectId: string): Promise<GroupsPageData> {
	const result = await loadPage(null, {
		path: `/api/project/${segment(organisationId)}/${segment(projectId)}/directory/distribution-groups`,
		schema: groupsAnswer,
		defaults: { groups: [] as DistributionGroup[], people: [] as GroupCandidate[], canManage: false }
	});
	return { ...result.data, loaded: result.ok };
}

export const GROUP_FAILURES = {
	create: 'Failed to create group',
	update: 'Failed to update group',
	remove: 'Failed to delete group',
	addMembers: 'Failed to add members',
	removeMember: 'Failed to remove member'
} as const;

export const NAME_REQUIRED = 'Group name is required';
export const NO_MEMBERS_CHOSEN = 'Please select at least one user';
export const SHOWN_AVATARS = 3;

/** "Created March 1, 2025". */
export function createdText(date: string): string {
	const when = new Date(date);
	if (Number.isNaN(when.getTime())) return '';
	return `Created ${when.toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric' })}`;
}

/** The members drawn as pictures, and the "+N more" after them. */
export function avatarRow<M>(members: readonly M[]): { shown: M[]; more: number } {
	return { shown: members.slice(0, SHOWN_AVATARS), more: Math.max(0, members.length - SHOWN_AVATARS) };
}

/** The people a group can still take, narrowed by the search text (name, e-mail, organisation). */
export function candidatesFor(people: readonly GroupCandidate[], group: DistributionGroup, search: string): GroupCandidate[] {
	const inGroup = new Set(group.members.map((member) => member.userId));
	const needle = search.trim().toLowerCase();
	return people.filter((person) => {
		if (inGroup.has(person.userId)) return false;
		if (!needle) return true;
		return [personName(person), person.email, person.organisationName ?? '', person.jobTitle ?? '']
			.join('\n')
			.toLowerCase()
			.includes(needle);
	});
}

const anyAnswer = z.object({});

export interface GroupForm {
	name: string;
	description: string;
}

export class DistributionGroupsFlow {
	/** The create dialog (subject: the form), the edit dialog (the group and the form). */
	readonly creating = new DialogState<GroupForm>();
	readonly editing = new DialogState<{ group: DistributionGroup; form: GroupForm }>();
	readonly deleting = new DialogState<DistributionGroup>();
	readonly adding = new DialogState<{ group: DistributionGroup; chosen: string[]; search: string }>();
	nameError = $state<string | null>(null);

	readonly #place: { organisationId: string; projectId: string };
	readonly #reload: () => Promise<void> | void;
	readonly #notify: Notifier;

	constructor(place: { organisationId: string; projectId: string }, reload: () => Promise<void> | void, notify: Notifier = toastNotifier) {
		this.#place = place;
		this.#reload = reload;
		this.#notify = notify;
	}

	startCreate(): void {
		this.nameError = null;
		this.creating.show({ name: '', description: '' });
	}

	startEdit(group: DistributionGroup): void {
		this.nameError = null;
		this.editing.show({ group, form: { name: group.name, description: group.description ?? '' } });
	}

	startAdding(group: DistributionGroup): void {
		this.adding.show({ group, chosen: [], search: '' });
	}

	#checkedName(form: GroupForm): boolean {
		this.nameError = form.name.trim() === '' ? NAME_REQUIRED : null;
		return this.nameError === null;
	}

	async #done(result: { ok: true } | { ok: false; error: string }, success: string): Promise<boolean> {
		if (!result.ok) {
			this.#notify.error(result.error);
			return false;
		}
		this.#notify.success(success);
		await this.#reload();
		return true;
	}

	create(): Promise<boolean> {
		return this.creating.run(async (form) => {
			if (!this.#checkedName(form)) return false;
			const result = await call('/api/directory/distribution-groups', anyAnswer, {
				method: 'POST',
				json: { name: form.name.trim(), description: form.description.trim(), ...this.#place },
				failure: GROUP_FAILURES.create
			});
			return this.#done(result, 'Group created');
		});
	}

	update(): Promise<boolean> {
		return this.editing.run(async ({ group, form }) => {
			if (!this.#checkedName(form)) return false;
			const result = await call(`/api/directory/distribution-groups/${segment(group.id)}`, anyAnswer, {
				method: 'PUT',
				json: { name: form.name.trim(), description: form.description.trim() },
				failure: GROUP_FAILURES.update
			});
			return this.#done(result, 'Group updated');
		});
	}

	remove(): Promise<boolean> {
		return this.deleting.run(async (group) => {
			const result = await call(`/api/directory/distribution-groups/${segment(group.id)}`, anyAnswer, {
				method: 'DELETE',
				failure: GROUP_FAILURES.remove
			});
			return this.#done(result, 'Group deleted');
		});
	}

	toggleChosen(id: string): void {
		const subject = this.adding.subject;
		if (!subject) return;
		subject.chosen = subject.chosen.includes(id) ? subject.chosen.filter((other) => other !== id) : [...subject.chosen, id];
	}

	addMembers(): Promise<boolean> {
		return this.adding.run(async ({ group, chosen }) => {
			if (chosen.length === 0) {
				this.#notify.error(NO_MEMBERS_CHOSEN);
				return false;
			}
			const result = await call(`/api/directory/distribution-groups/${segment(group.id)}/members`, anyAnswer, {
				method: 'POST',
				json: { organisationUserIds: chosen },
				failure: GROUP_FAILURES.addMembers
			});
			return this.#done(result, chosen.length === 1 ? 'Member added' : 'Members added');
		});
	}

	async removeMember(group: DistributionGroup, member: GroupMember): Promise<boolean> {
		const result = await call(`/api/directory/distribution-groups/${segment(group.id)}/members`, anyAnswer, {
			method: 'DELETE',
			json: { memberIds: [member.id] },
			failure: GROUP_FAILURES.removeMember
		});
		return this.#done(result, 'Member removed');
	}
}
