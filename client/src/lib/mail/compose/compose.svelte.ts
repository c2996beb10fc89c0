/**
 * The compose page's state: the form, the recipients chosen as people and as distribution groups
 * (members fetched once per group), attachments (uploads and picked records), templates and
 * signatures, sending and saving drafts, the periodic draft save, and what leaving cleans up.
 */
import { SvelteMap } from 'svelte/reactivity';
import type { AttachmentReference } from '$lib/shared/attachments/picker-items';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { contentTypeFor } from '$lib/shared/storage/content-types';
import { mailAttachmentKey } from '$lib/shared/storage/keys';
import { uploadWithProgress, type UploadSource } from '$lib/shared/storage/upload';
import type { ComposeQuery, MailScope } from '../mail-data';
import { discardUploads, groupMembers, submitMail, type ComposeData, type ComposePerson, type Signature, type TextTemplate, formOf } from '../mail-service';
import {
	applySignature,
	AUTOSAVE_OFF,
	AUTOSAVE_ON,
	autosaveEligible,
	composeKind,
	draftErrors,
	formErrors,
	formSnapshot,
	isChanged,
	matchRecipient,
	mergeRecipients,
	missingCustomFields,
	orphanUploads,
	recipientEntry,
	referenceAttachmentOf,
	withAttachments,
	type GroupMember,
	type MailAttachment,
	type MailForm
} from './mail-form';

export type RecipientField = 'to' | 'cc';

export const SUBMIT_NETWORK_FAILURE = 'Failed to submit form. Please try again.';
export const SUBMIT_FAILURE = 'Failed to submit form';

export interface ComposeSetup {
	scope: MailScope;
	query: ComposeQuery;
	data: ComposeData;
	go: (href: string) => unknown;
	notifier?: Notifier;
	upload?: (source: UploadSource, key: string) => Promise<{ key: string }>;
	members?: typeof groupMembers;
}

export class ComposeFlow {
	form = $state<MailForm>() as MailForm;
	/** Entries chosen directly, per field, in order. */
	people = $state<Record<RecipientField, string[]>>({ to: [], cc: [] });
	/** Distribution groups chosen, per field, in order. */
	groups = $state<Record<RecipientField, string[]>>({ to: [], cc: [] });
	errors = $state<Partial<Record<string, string>>>({});
	busy = $state<'send' | 'draft' | null>(null);
	autosave = $state(true);
	uploading = $state<string[]>([]);
	/** The draft this compose saves into. */
	editId = $state<string | null>(null);
	#saved = $state('');
	readonly #members = new SvelteMap<string, GroupMember[]>();
	readonly #pending = new Map<string, Promise<GroupMember[]>>();
	/** Keys uploaded in this compose. */
	readonly #uploaded: string[] = [];
	/** The attachments of the last saved draft or sent mail. */
	#savedAttachments: MailAttachment[] = [];
	#left = false;
	readonly #setup: ComposeSetup;
	readonly people_: ComposePerson[];

	constructor(setup: ComposeSetup) {
		this.#setup = setup;
		this.people_ = setup.data.usersByOrg.flatMap((organisation) => organisation.users);
		const form = formOf(setup.data);
		// Entries already filled (a draft, a reply) are matched to people: by organisation user, then e-mail.
		const normalise = (entries: readonly string[]) =>
			entries.map((entry) => {
				const person = matchRecipient(entry, this.people_);
				return person ? recipientEntry(person) : entry;
			});
		form.to = normalise(form.to ?? []);
		form.cc = normalise(form.cc ?? []);
		this.people = { to: [...form.to], cc: [...form.cc] };
		this.editId = setup.query.edit ?? form.mailId ?? null;
		if (!setup.query.edit && !form.body && setup.data.mailSignatures.length > 0) {
			const kind = setup.data.signatureKind ?? composeKind(setup.query);
			const key = kind === 'forward' ? 'isDefaultForward' : kind === 'reply' ? 'isDefaultReply' : 'isDefaultNew';
			const signature = setup.data.mailSignatures.find((entry) => entry[key]);
			if (signature) form.body = applySignature('', signature);
		}
		this.form = form;
		// What the page opened with (a draft, a reply, a transmittal, a default signature) is the
		// starting point: leaving asks only once something was changed from it.
		this.#saved = formSnapshot(form);
		if (setup.query.edit) this.#savedAttachments = [...(form.attachments ?? [])];
	}

	get #notifier(): Notifier {
		return this.#setup.notifier ?? toastNotifier;
	}

	get changed(): boolean {
		return !this.#left && isChanged(this.form, this.#saved);
	}

	// ---- recipients ---------------------------------------------------------------------------

	#merge(field: RecipientField): void {
		this.form[field] = mergeRecipients(
			this.people[field],
			this.groups[field].map((id) => this.#members.get(id) ?? [])
		);
	}

	togglePerson(field: RecipientField, person: ComposePerson): void {
		const entry = recipientEntry(person);
		const list = this.people[field];
		this.people[field] = list.includes(entry) ? list.filter((value) => value !== entry) : [...list, entry];
		this.#merge(field);
	}

	/** Removes an entry shown in the field: a person chosen directly, else the people the groups brought stay. */
	removeEntry(field: RecipientField, entry: string): void {
		this.people[field] = this.people[field].filter((value) => value !== entry);
		this.#merge(field);
	}

	async #loadMembers(id: string): Promise<GroupMember[]> {
		const cached = this.#members.get(id);
		if (cached) return cached;
		let pending = this.#pending.get(id);
		if (!pending) {
			pending = (this.#setup.members ?? groupMembers)(id).then((result) => {
				this.#pending.delete(id);
				if (!result.ok) throw new Error(result.error);
				this.#members.set(id, result.value);
				return result.value;
			});
			this.#pending.set(id, pending);
		}
		return pending;
	}

	async toggleGroup(field: RecipientField, id: string): Promise<void> {
		if (this.groups[field].includes(id)) {
			this.groups[field] = this.groups[field].filter((value) => value !== id);
			this.#merge(field);
			return;
		}
		this.groups[field] = [...this.groups[field], id];
		try {
			await this.#loadMembers(id);
		} catch (error) {
			this.groups[field] = this.groups[field].filter((value) => value !== id);
			this.#notifier.error(error instanceof Error ? error.message : 'Failed to load group members');
		}
		this.#merge(field);
	}

	// ---- message ------------------------------------------------------------------------------

	templates(): TextTemplate[] {
		const type = this.form.mailType;
		return this.#setup.data.mailTextTemplates.filter((template) => !template.mailTypeIds?.length || (type !== '' && template.mailTypeIds.includes(type ?? '')));
	}

	useSignature(signature: Signature): void {
		this.form.body = applySignature(this.form.body ?? '', signature);
		this.#notifier.success(`Changed signature to: ${signature.name}`);
	}

	setAutosave(on: boolean): void {
		this.autosave = on;
		this.#notifier.success(on ? AUTOSAVE_ON : AUTOSAVE_OFF);
	}

	// ---- attachments --------------------------------------------------------------------------

	attachReference(reference: AttachmentReference): void {
		const attachment = referenceAttachmentOf(reference);
		if (attachment) this.form.attachments = withAttachments(this.form.attachments ?? [], [attachment]);
	}

	async attachFile(source: UploadSource): Promise<void> {
		const key = mailAttachmentKey(source.name);
		this.uploading = [...this.uploading, source.name];
		try {
			const upload = this.#setup.upload ?? ((file: UploadSource, wanted: string) => uploadWithProgress(file, { key: wanted, projectId: this.#setup.scope.projectId, organisationId: this.#setup.scope.organisationId }));
			const stored = await upload(source, key);
			this.#uploaded.push(stored.key);
			this.form.attachments = withAttachments(this.form.attachments ?? [], [
				{ attachmentType: 'local', name: source.name, size: source.size, type: contentTypeFor(source.name, source.type), key: stored.key }
			]);
			this.#notifier.success(`Uploaded ${source.name}`);
		} catch (error) {
			this.#notifier.error(error instanceof Error && error.message ? error.message : 'Failed to upload file');
		} finally {
			const index = this.uploading.indexOf(source.name);
			this.uploading = this.uploading.filter((_, position) => position !== index);
		}
	}

	removeAttachment(index: number): void {
		this.form.attachments = (this.form.attachments ?? []).filter((_, position) => position !== index);
	}

	// ---- saving -------------------------------------------------------------------------------

	/**
	 * Sends the mail or saves it as a draft. On success the service's message is shown and its
	 * address followed; the form keeps its contents on any failure.
	 */
	async submit(action: 'send' | 'draft', quiet = false): Promise<boolean> {
		if (this.busy) return false;
		const customFields = this.#setup.data.customFieldsByType[this.form.mailType ?? ''] ?? [];
		const errors = action === 'send' ? { ...formErrors(this.form), ...missingCustomFields(customFields, this.form.customFields ?? {}) } : draftErrors(this.form);
		this.errors = errors;
		const first = Object.values(errors)[0];
		if (first) {
			if (!quiet) this.#notifier.error(first);
			return false;
		}
		this.busy = action;
		const sentForm: MailForm = { ...$state.snapshot(this.form), mailId: this.editId };
		try {
			const result = await submitMail(this.#setup.scope.projectId, sentForm, action, this.editId);
			if (!result.ok) {
				this.errors = { ...result.fieldErrors };
				if (!quiet) this.#notifier.error(result.cause === 'network' || result.cause === 'timeout' ? SUBMIT_NETWORK_FAILURE : result.error || SUBMIT_FAILURE);
				return false;
			}
			const answer = result.value;
			this.#savedAttachments = [...(sentForm.attachments ?? [])];
			if (action === 'draft' && answer.mailId) {
				this.editId = answer.mailId;
				this.form.mailId = answer.mailId;
			}
			this.#saved = formSnapshot(sentForm);
			if (!quiet) this.#notifier.success(answer.message || (action === 'draft' ? 'Draft saved successfully' : 'Mail sent successfully'));
			if (answer.redirectTo) {
				this.#left = true;
				await this.#setup.go(answer.redirectTo);
			}
			return true;
		} finally {
			this.busy = null;
		}
	}

	/** The periodic save: into this compose's draft, only when the form qualifies and changed. */
	async autosaveTick(): Promise<void> {
		if (!this.autosave || this.busy || this.#left) return;
		if (!autosaveEligible(this.form) || !this.changed) return;
		await this.submit('draft', true);
	}

	/** Leaving: deletes the uploads no saved draft or sent mail refers to. */
	async leave(): Promise<void> {
		this.#left = true;
		const keys = orphanUploads(this.#uploaded, this.#savedAttachments);
		if (keys.length === 0) return;
		const result = await discardUploads(this.#setup.scope.projectId, keys);
		if (!result.ok) this.#notifier.error('Failed to cleanup some attachments');
	}
}
