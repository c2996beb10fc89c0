/**
 * The edit sheet's state: the document's record, the choice lists and author organisations (each
 * loaded on its own, so one failure leaves the rest usable), the form, and saving it.
 */
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { badgedOptions, editSchema, saveBody, valuesFromRecord, type BadgedOption } from './edit-form';
import {
	loadAuthorOrganisations,
	loadChoiceLists,
	loadDocumentRecord,
	saveMetadata,
	type DocumentRecord
} from './edit-service';

const EMPTY = {
	typeId: '',
	documentNumber: '',
	title: '',
	revision: '',
	revisionDate: '',
	statusId: '',
	disciplineId: '',
	authorOrganisationId: '',
	notes: ''
};

export class EditSheetFlow {
	record = $state.raw<DocumentRecord | null>(null);
	loading = $state(false);
	types = $state.raw<BadgedOption[]>([]);
	statuses = $state.raw<BadgedOption[]>([]);
	disciplines = $state.raw<BadgedOption[]>([]);
	organisations = $state.raw<{ value: string; label: string }[]>([]);
	readonly form: FormState<typeof editSchema>;

	readonly #organisationId: string;
	readonly #projectId: string;
	readonly #notify: Notifier;
	#generation = 0;

	constructor(organisationId: string, projectId: string, notify: Notifier = toastNotifier) {
		this.#organisationId = organisationId;
		this.#projectId = projectId;
		this.#notify = notify;
		this.form = new FormState(editSchema, EMPTY, notify);
	}

	async load(documentId: string): Promise<void> {
		const generation = ++this.#generation;
		this.loading = true;
		this.record = null;
		this.form.reset(EMPTY);
		const record = await loadDocumentRecord(documentId);
		const lists = await loadChoiceLists(this.#organisationId, this.#projectId);
		const organisations = await loadAuthorOrganisations(this.#projectId);
		if (generation !== this.#generation) return;
		this.loading = false;
		if (record.ok) {
			this.record = record.value;
			this.form.reset(valuesFromRecord(record.value));
		} else {
			this.#notify.error('Failed to load document details');
		}
		if (lists.ok) {
			this.types = badgedOptions(lists.value.types);
			this.statuses = badgedOptions(lists.value.statuses);
			this.disciplines = badgedOptions(lists.value.disciplines);
		} else {
			this.#notify.error('Error loading dropdown data');
		}
		if (organisations.ok) {
			this.organisations = organisations.value.map((organisation) => ({ value: organisation.id, label: organisation.name }));
		} else {
			this.#notify.error('Error loading project organisations');
		}
	}

	/** Sends the metadata; answers whether it was saved. */
	async save(): Promise<boolean> {
		const record = this.record;
		if (!record) return false;
		const result = await this.form.submit(
			async (values) => {
				const saved = await saveMetadata(saveBody(record.id, values));
				return saved.ok ? { ok: true as const, value: null } : { ok: false as const, error: 'Failed to update document' };
			},
			{ success: 'Document updated successfully' }
		);
		return result?.ok === true;
	}
}
