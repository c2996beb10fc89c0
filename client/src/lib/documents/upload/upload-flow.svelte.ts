/**
 * The upload page's state: its entries (on top of the shared upload list) with their provisional
 * records, each document's form beside its saved copy, the selection, the saves, "AI Complete",
 * Register / Temp, and the clean-up when the page is left. The page's components only render it.
 *
 * Clean-up deletes only what this page made and nobody kept: entries uploaded here and never
 * registered or parked. Documents opened for bulk edit are never deleted.
 */
import { toast } from 'svelte-sonner';
import { badgedOptions, type BadgedOption } from '$lib/documents/register/edit/edit-form';
import {
	loadAuthorOrganisations,
	loadChoiceLists,
	loadDocumentRecord,
	saveMetadata,
	type DocumentRecord
} from '$lib/documents/register/edit/edit-service';
import { documentKey } from '$lib/shared/storage/keys';
import { randomId } from '$lib/shared/storage/ids';
import { UploadList, type UploadEntry, type UploadStatus } from '$lib/shared/storage/upload-list.svelte';
import type { UploadSource } from '$lib/shared/storage/upload';
import { matchChoice, matchStatus, type Choice } from './choice-matching';
import { derivePatterns, describePatterns, extractedFields, type ExtractionPatterns } from './extraction-patterns';
import { readiness, type Readiness } from './readiness';
import { firstThenPool } from './scheduler';
import { bulkBody, differs, documentBody, EMPTY_FORM, formFromRecord, gridRow, type BulkValues, type FormValues } from './upload-form';
import {
	bulkUpdate,
	createProvisionalRecord,
	deleteDocument,
	moveToTemporary,
	processDocument,
	registerDocuments,
	saveGridRows,
	updateChoiceFields
} from './upload-service';

export type UploadMode = 'plain' | 'edit' | 'revision';

export interface UploadNotifier {
	success(text: string, description?: string): void;
	error(text: string, description?: string): void;
	info(text: string, description?: string): void;
	/** A notice that stays until dismissed; returns its handle. */
	lasting(text: string): string | number;
	dismiss(handle: string | number): void;
}

export const toastUploadNotifier: UploadNotifier = {
	success: (text, description) => void toast.success(text, { description }),
	error: (text, description) => void toast.error(text, { description }),
	info: (text, description) => void toast.info(text, { description }),
	lasting: (text) => toast.loading(text),
	dismiss: (handle) => void toast.dismiss(handle)
};

export interface UploadFlowSetup {
	organisationId: string;
	projectId: string;
	mode: UploadMode;
	notifier?: UploadNotifier;
	/** Waits between retries of a details load; replaced in tests. */
	sleep?: (ms: number) => Promise<void>;
}

interface EntryRecord {
	registerId: string;
	organisationUserId: string;
	/** Stored and given its record by this page (so abandoning it deletes it). */
	createdHere: boolean;
	/** Registered or parked: kept whatever happens to the page. */
	kept: boolean;
}

interface DocumentForm {
	values: FormValues;
	saved: FormValues;
}

/** What waits for the "Unsaved Changes" answer. */
export type PendingSwitch = { kind: 'entry'; id: string } | { kind: 'grid' } | null;

export interface ChoiceLists {
	types: Choice[];
	statuses: Choice[];
	disciplines: Choice[];
}

const DETAILS_RETRIES = 3;
const AI_POOL = 4;

const plural = (count: number) => (count === 1 ? '' : 's');
const isPdf = (name: string) => name.toLowerCase().endsWith('.pdf');

export class DocumentUploadFlow {
	readonly list = new UploadList();
	readonly mode: UploadMode;
	records = $state<Record<string, EntryRecord>>({});
	forms = $state<Record<string, DocumentForm>>({});
	selected = $state<Record<string, boolean>>({});
	currentId = $state<string | null>(null);
	view = $state<'list' | 'grid'>('list');
	pendingSwitch = $state<PendingSwitch>(null);
	loadingForm = $state<string | null>(null);
	/** What runs now ("save", "bulk", "remove", "register", "temporary"), one at a time. */
	busy = $state<string | null>(null);
	aiRunning = $state(false);
	/** Entry ids whose grid row save runs. */
	savingRows = $state<Record<string, boolean>>({});
	choices = $state.raw<ChoiceLists>({ types: [], statuses: [], disciplines: [] });
	/** The same lists as the form's choices, with their "Org" / "Project" badges. */
	options = $state.raw<{ types: BadgedOption[]; statuses: BadgedOption[]; disciplines: BadgedOption[]; organisations: BadgedOption[] }>({
		types: [],
		statuses: [],
		disciplines: [],
		organisations: []
	});
	/** Set after a register: the success dialog. */
	registeredDialog = $state(false);

	readonly #setup: UploadFlowSetup;
	readonly #notify: UploadNotifier;
	readonly #sleep: (ms: number) => Promise<void>;
	#aiController: AbortController | null = null;

	constructor(setup: UploadFlowSetup) {
		this.#setup = setup;
		this.mode = setup.mode;
		this.#notify = setup.notifier ?? toastUploadNotifier;
		this.#sleep = setup.sleep ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
	}

	get entries(): UploadEntry[] {
		return this.list.entries;
	}

	get current(): UploadEntry | undefined {
		return this.currentId ? this.list.get(this.currentId) : undefined;
	}

	get selectedEntries(): UploadEntry[] {
		return this.entries.filter((entry) => this.selected[entry.id]);
	}

	get selectionText(): string {
		return `Files: ${this.entries.length} (${this.selectedEntries.length} selected)`;
	}

	/** Entries whose form differs from its saved copy, worked out once per change for every reader. */
	readonly #unsaved = $derived.by(() => {
		const unsaved = new Set<string>();
		for (const entry of this.list.entries) {
			const form = this.forms[entry.id];
			if (form && differs(form.values, form.saved)) unsaved.add(entry.id);
		}
		return unsaved;
	});

	isUnsaved(id: string): boolean {
		return this.#unsaved.has(id);
	}

	get unsavedCount(): number {
		return this.#unsaved.size;
	}

	#readinessOf(action: 'register' | 'temporary'): Readiness {
		return readiness(
			this.entries.map((entry) => ({
				uploadStatus: entry.uploadStatus,
				unsaved: this.isUnsaved(entry.id),
				selected: !!this.selected[entry.id]
			})),
			action
		);
	}

	readonly #register = $derived(this.#readinessOf('register'));
	readonly #temporary = $derived(this.#readinessOf('temporary'));

	get registerReadiness(): Readiness {
		return this.#register;
	}

	get temporaryReadiness(): Readiness {
		return this.#temporary;
	}

	/** Entries abandoning the page would delete: uploaded here, never registered or parked. */
	get abandoned(): UploadEntry[] {
		return this.entries.filter((entry) => {
			const record = this.records[entry.id];
			return entry.uploadStatus === 'uploading' || (record?.createdHere === true && !record.kept);
		});
	}

	/** Leaving asks first while something would be lost: abandoned uploads or unsaved forms. */
	get leaveGuarded(): boolean {
		return this.abandoned.length > 0 || this.unsavedCount > 0;
	}

	/** The choice lists and author organisations, each on its own so one failure leaves the rest. */
	async loadChoices(): Promise<void> {
		const [lists, organisations] = await Promise.all([
			loadChoiceLists(this.#setup.organisationId, this.#setup.projectId),
			loadAuthorOrganisations(this.#setup.projectId)
		]);
		if (lists.ok) {
			this.choices = { types: lists.value.types, statuses: lists.value.statuses, disciplines: lists.value.disciplines };
		} else this.#notify.error(lists.error);
		if (!organisations.ok) this.#notify.error(organisations.error);
		this.options = {
			types: lists.ok ? badgedOptions(lists.value.types) : [],
			statuses: lists.ok ? badgedOptions(lists.value.statuses) : [],
			disciplines: lists.ok ? badgedOptions(lists.value.disciplines) : [],
			organisations: organisations.ok
				? organisations.value.map((organisation) => ({ value: organisation.id, label: organisation.name, badge: 'Project' as const }))
				: []
		};
	}

	// Adding files

	/** Stores every file at once; each stored file gets its provisional record. */
	addFiles(sources: readonly UploadSource[]): Promise<void>[] {
		return sources.map((source, index) => this.#addFile(source, index === sources.length - 1));
	}

	async #addFile(source: UploadSource, last: boolean): Promise<void> {
		const id = randomId();
		const { organisationId, projectId } = this.#setup;
		const { done } = this.list.add(source, documentKey(source.name, id), {
			id,
			organisationId,
			projectId,
			onError: (entry, message) => this.#notify.error(message || 'Upload failed', entry.name)
		});
		this.selected[id] = false;
		const stored = await done;
		if (!stored) return;
		// From here the file exists: abandoning the page must remove it even if the record fails.
		this.records[id] = { registerId: '', organisationUserId: '', createdHere: true, kept: false };
		const record = await createProvisionalRecord({ documentId: stored.documentId, entryId: id, fileName: source.name, organisationId });
		if (!record.ok) {
			this.list.setStatus(id, 'error', record.error || 'Upload failed');
			this.#notify.error(record.error || 'Upload failed', source.name);
			return;
		}
		this.records[id] = { ...this.records[id]!, ...record.value };
		this.#notify.success(`Successfully uploaded ${source.name}`);
		if (last) await this.open(id);
	}

	cancelUploads(): void {
		const running = this.entries.filter((entry) => entry.uploadStatus === 'uploading');
		for (const entry of running) this.list.remove(entry.id);
		if (running.length > 0) this.#notify.info('Cancelled ongoing uploads');
	}

	// Selection and forms

	toggle(id: string, on: boolean): void {
		this.selected[id] = on;
	}

	selectAll(on: boolean): void {
		for (const entry of this.entries) this.selected[entry.id] = on;
	}

	/** Opens an entry in the list view; asks first when the open one has unsaved changes. */
	async requestOpen(id: string): Promise<void> {
		if (this.currentId && this.currentId !== id && this.isUnsaved(this.currentId)) {
			this.pendingSwitch = { kind: 'entry', id };
			return;
		}
		await this.open(id);
	}

	requestView(view: 'list' | 'grid'): void {
		if (view === 'grid' && this.view === 'list' && this.currentId && this.isUnsaved(this.currentId)) {
			this.pendingSwitch = { kind: 'grid' };
			return;
		}
		this.#setView(view);
	}

	/** "Discard Changes": the open form goes back to its saved copy and the switch goes on. */
	async discardAndSwitch(): Promise<void> {
		const pending = this.pendingSwitch;
		this.pendingSwitch = null;
		if (!pending) return;
		const form = this.currentId ? this.forms[this.currentId] : undefined;
		if (form) form.values = { ...form.saved };
		if (pending.kind === 'entry') await this.open(pending.id);
		else this.#setView('grid');
	}

	#setView(view: 'list' | 'grid'): void {
		this.view = view;
		if (view === 'grid') void this.#loadMissingForms();
	}

	async #loadMissingForms(): Promise<void> {
		await Promise.all(
			this.entries.filter((entry) => entry.documentId && !this.forms[entry.id]).map((entry) => this.loadForm(entry.id))
		);
	}

	async open(id: string): Promise<void> {
		this.currentId = id;
		if (!this.forms[id]) await this.loadForm(id);
	}

	/** Loads the entry's details as its saved copy; 404 and 500 are retried three times, a second apart. */
	async loadForm(id: string): Promise<boolean> {
		const entry = this.list.get(id);
		if (!entry?.documentId) return false;
		this.loadingForm = id;
		try {
			for (let attempt = 0; ; attempt++) {
				const loaded = await loadDocumentRecord(entry.documentId);
				if (loaded.ok) {
					this.#setForm(id, formFromRecord(loaded.value));
					return true;
				}
				if (attempt >= DETAILS_RETRIES || (loaded.status !== 404 && loaded.status !== 500)) break;
				await this.#sleep(1000);
			}
			this.#notify.error(`Failed to load document details for ${entry.documentId}`);
			return false;
		} finally {
			if (this.loadingForm === id) this.loadingForm = null;
		}
	}

	/** A freshly loaded or saved form: what it shows is what the service holds. */
	#setForm(id: string, values: FormValues): void {
		this.forms[id] = { values: { ...values }, saved: { ...values } };
	}

	formOf(id: string): FormValues {
		return this.forms[id]?.values ?? EMPTY_FORM;
	}

	setField<K extends keyof FormValues>(id: string, field: K, value: FormValues[K]): void {
		const form = this.forms[id];
		if (form) form.values[field] = value;
	}

	// Saving

	async #saveForm(id: string): Promise<boolean> {
		const entry = this.list.get(id);
		const form = this.forms[id];
		if (!entry?.documentId || !form) return false;
		const values = { ...form.values };
		const saved = await saveMetadata(documentBody(entry.documentId, values));
		if (!saved.ok) return false;
		form.saved = values;
		this.list.setStatus(id, 'success');
		return true;
	}

	/** "Save Changes" of the details form. */
	async saveCurrent(): Promise<void> {
		const id = this.currentId;
		if (!id || this.busy) return;
		this.busy = 'save';
		try {
			if (await this.#saveForm(id)) this.#notify.success('Document updated successfully');
			else this.#notify.error('Failed to update document', 'There was an error updating the document. Please try again.');
		} finally {
			this.busy = null;
		}
	}

	/** The toolbar's "Save Changes": every selected entry that still needs saving, in parallel. */
	async saveSelected(): Promise<void> {
		if (this.busy) return;
		const due = this.selectedEntries.filter(
			(entry) =>
				entry.documentId &&
				(entry.uploadStatus === 'uploaded' || entry.uploadStatus === 'check' || this.isUnsaved(entry.id))
		);
		if (due.length === 0) {
			this.#notify.info('No documents need saving');
			return;
		}
		this.busy = 'save';
		try {
			const results = await Promise.all(
				due.map(async (entry) => (this.forms[entry.id] || (await this.loadForm(entry.id))) && (await this.#saveForm(entry.id)))
			);
			const saved = results.filter(Boolean).length;
			const failed = results.length - saved;
			if (saved > 0) this.#notify.success(`Saved ${saved} document${plural(saved)} as ready`);
			if (failed > 0) this.#notify.error(`Failed to save ${failed} document${plural(failed)}`);
		} finally {
			this.busy = null;
		}
	}

	/** A grid row's own save, with every field (the date too), so "saved" means saved as shown. */
	async saveRow(id: string): Promise<void> {
		const entry = this.list.get(id);
		if (!entry || this.savingRows[id]) return;
		this.savingRows[id] = true;
		try {
			const form = this.forms[id];
			const saved = form ? await saveMetadata(documentBody(entry.documentId, { ...form.values })) : null;
			if (saved?.ok && form) {
				form.saved = { ...form.values };
				this.list.setStatus(id, 'success');
				this.#notify.success(`Document ${entry.name} saved successfully`);
			} else {
				this.#notify.error(`Failed to save ${entry.name}`, saved && !saved.ok ? saved.error : 'Document details are not loaded');
			}
		} finally {
			delete this.savingRows[id];
		}
	}

	get changedRows(): UploadEntry[] {
		return this.entries.filter((entry) => entry.documentId && this.#unsaved.has(entry.id));
	}

	/** "Save Changes ({n})" of the grid: every changed row in one request. */
	async saveGrid(): Promise<void> {
		const rows = this.changedRows;
		if (rows.length === 0 || this.busy) return;
		this.busy = 'save';
		try {
			const sent = rows.map((entry) => ({ entry, values: { ...this.forms[entry.id]!.values } }));
			const answer = await saveGridRows(sent.map(({ entry, values }) => gridRow(entry.documentId, values)));
			if (!answer.ok) {
				this.#notify.error('Failed to save changes');
				return;
			}
			const failed = new Set(answer.value.failedIds);
			for (const { entry, values } of sent) {
				if (failed.has(entry.documentId)) continue;
				this.forms[entry.id]!.saved = values;
				this.list.setStatus(entry.id, 'success');
			}
			if (answer.value.type === 'success') this.#notify.success(answer.value.message || 'Changes saved');
			else this.#notify.error(answer.value.message || 'Some documents failed to save', `Failed documents: ${[...failed].join(', ')}`);
		} finally {
			this.busy = null;
		}
	}

	/** Bulk edit's "Update {n} Documents": empty fields keep each document's value. */
	async bulkUpdate(values: BulkValues): Promise<boolean> {
		const entries = this.selectedEntries.filter((entry) => entry.documentId);
		if (entries.length === 0 || this.busy) return false;
		this.busy = 'bulk';
		try {
			const answer = await bulkUpdate(bulkBody(entries.map((entry) => entry.documentId), values));
			if (!answer.ok) {
				this.#notify.error('Failed to update documents', answer.error);
				return false;
			}
			this.#notify.success('Documents updated successfully');
			await Promise.all(
				entries.map(async (entry) => {
					if (await this.loadForm(entry.id)) this.list.setStatus(entry.id, 'success');
				})
			);
			return true;
		} finally {
			this.busy = null;
		}
	}

	// Removing

	/** "Remove": deletes the selected entries one after another (file and record together). */
	async removeSelected(): Promise<void> {
		const entries = this.selectedEntries;
		if (entries.length === 0) {
			this.#notify.error('Please select documents to delete');
			return;
		}
		if (this.busy) return;
		this.busy = 'remove';
		try {
			for (const entry of entries) {
				if (entry.uploadStatus === 'uploading' || !entry.documentId) {
					this.#forget(entry.id);
					continue;
				}
				const deleted = await deleteDocument(entry.documentId);
				if (deleted.ok) {
					this.#forget(entry.id);
					this.#notify.success('File deleted successfully');
				} else {
					this.#notify.error(`Failed to delete ${entry.name}: ${deleted.error}`);
				}
			}
		} finally {
			this.busy = null;
		}
	}

	#forget(id: string): void {
		this.list.remove(id);
		delete this.records[id];
		delete this.forms[id];
		delete this.selected[id];
		if (this.currentId === id) this.currentId = null;
	}

	// AI Complete

	get canAiComplete(): boolean {
		return this.selectedEntries.length > 0 && !this.list.uploading && !this.aiRunning;
	}

	async aiComplete(): Promise<void> {
		if (this.aiRunning) return;
		const selected = this.selectedEntries;
		if (selected.length === 0) {
			this.#notify.error('Please select at least one document to process');
			return;
		}
		const pdfs = selected.filter((entry) => isPdf(entry.name) && entry.documentId);
		if (pdfs.length === 0) {
			this.#notify.error('Please select at least one PDF document to process');
			return;
		}
		const controller = new AbortController();
		this.#aiController = controller;
		this.aiRunning = true;
		try {
			if (pdfs.length > 1) this.#notify.info('Learning patterns from first document...');
			await firstThenPool<UploadEntry, ExtractionPatterns | null, ExtractionPatterns>(
				pdfs,
				{
					first: (entry, signal) => this.#process(entry, null, signal),
					learn: (learned) => learned,
					beforeRest: (patterns, remaining) => {
						if (patterns) this.#notify.info(`Learned patterns: ${describePatterns(patterns)}`);
						this.#notify.info(`Processing ${remaining} remaining documents${patterns ? ' with learned patterns' : ''}...`);
					},
					rest: (entry, patterns, signal) => this.#process(entry, patterns, signal)
				},
				controller.signal,
				AI_POOL
			);
			if (controller.signal.aborted) {
				if (pdfs.length > 1) this.#notify.info('AI processing cancelled');
				return;
			}
			const checked = pdfs.filter((entry) => this.list.get(entry.id)?.uploadStatus === 'check').length;
			if (checked === pdfs.length) this.#notify.success(`All ${pdfs.length} documents processed successfully`);
			else this.#notify.info(`Processed ${checked} of ${pdfs.length} documents`);
		} finally {
			this.aiRunning = false;
			this.#aiController = null;
		}
	}

	cancelAi(): void {
		if (!this.#aiController || this.#aiController.signal.aborted) return;
		this.#notify.info('Cancelling AI processing...');
		this.#aiController.abort();
	}

	/** Processes one file; answers the patterns its result teaches (used only for the first). */
	async #process(entry: UploadEntry, patterns: ExtractionPatterns | null, signal: AbortSignal): Promise<ExtractionPatterns | null> {
		this.list.setStatus(entry.id, 'processing');
		const notice = this.#notify.lasting(`AI Processing ${entry.name}...`);
		try {
			const answer = await processDocument(entry.documentId, patterns, signal);
			if (signal.aborted) {
				this.list.setStatus(entry.id, 'uploaded');
				return null;
			}
			if (!answer.ok) {
				this.list.setStatus(entry.id, 'error', `Failed to process ${entry.name}`);
				this.#notify.error(`Failed to process ${entry.name}`);
				return null;
			}
			const fields = extractedFields(answer.value.data);
			this.list.setStatus(entry.id, 'check');
			if (answer.value.matchedExisting) {
				this.#notify.info(
					`Matched existing document ${answer.value.matchedDocumentNumber} (Rev ${answer.value.matchedRevision || '?'})`,
					'Discipline, Type, and Status inherited from previous revision'
				);
			} else {
				this.#notify.success(`Successfully processed ${entry.name}`);
				await this.#chooseFields(entry, fields.type, fields.discipline, fields.status);
			}
			await this.loadForm(entry.id);
			return derivePatterns(fields);
		} finally {
			this.#notify.dismiss(notice);
		}
	}

	async #chooseFields(entry: UploadEntry, type: string, discipline: string, status: string): Promise<void> {
		const chosen: { typeId?: string; disciplineId?: string; statusId?: string } = {};
		const typeChoice = matchChoice(this.choices.types, type);
		const disciplineChoice = matchChoice(this.choices.disciplines, discipline);
		const statusChoice = matchStatus(this.choices.statuses, status);
		if (typeChoice) chosen.typeId = typeChoice.id;
		if (disciplineChoice) chosen.disciplineId = disciplineChoice.id;
		if (statusChoice) chosen.statusId = statusChoice.id;
		if (Object.keys(chosen).length === 0) return;
		const set = await updateChoiceFields(entry.documentId, chosen);
		if (set.ok) this.#notify.info(`Auto-selected Type, Status, and Discipline for ${entry.name}`, 'Please review and save the changes');
	}

	// Register and Temp

	async register(): Promise<boolean> {
		if (!this.registerReadiness.enabled || this.busy) return false;
		return this.#keep('register', registerDocuments, 'Documents registered successfully', 'Failed to register documents');
	}

	async park(): Promise<boolean> {
		if (!this.temporaryReadiness.enabled || this.busy) return false;
		return this.#keep('temporary', moveToTemporary, 'Documents saved in temporary files', 'Failed to save in temporary files');
	}

	async #keep(
		what: string,
		send: (ids: readonly string[]) => Promise<{ ok: boolean }>,
		success: string,
		failure: string
	): Promise<boolean> {
		const entries = this.selectedEntries;
		this.busy = what;
		try {
			const answer = await send(entries.map((entry) => entry.documentId));
			if (!answer.ok) {
				this.#notify.error(failure);
				return false;
			}
			for (const entry of entries) {
				const record = this.records[entry.id];
				this.records[entry.id] = { registerId: '', organisationUserId: '', createdHere: false, ...record, kept: true };
			}
			this.#notify.success(success);
			if (what === 'register') this.registeredDialog = true;
			return true;
		} finally {
			this.busy = null;
		}
	}

	/** "Upload More Documents": the kept entries leave the list; what was not kept stays. */
	clearKept(): void {
		for (const entry of [...this.entries]) if (this.records[entry.id]?.kept) this.#forget(entry.id);
	}

	get keptIds(): string[] {
		return this.entries.filter((entry) => this.records[entry.id]?.kept).map((entry) => entry.documentId);
	}

	// Leaving

	/**
	 * Deletes what this page stored and nobody kept (uploads still running are stopped). Failures
	 * are only logged: the user is leaving. Entries opened for editing are never touched.
	 */
	async cleanUp(): Promise<void> {
		const abandoned = this.abandoned;
		this.list.cancelAll();
		await Promise.all(
			abandoned.map(async (entry) => {
				if (!entry.documentId || !this.records[entry.id]?.createdHere) return;
				const deleted = await deleteDocument(entry.documentId);
				if (deleted.ok) this.#forget(entry.id);
				else console.warn(`[documents] failed to delete abandoned upload ${entry.documentId}: ${deleted.error}`);
			})
		);
	}

	// Edit and revision modes

	/** Edit mode: the documents handed over by "Bulk Edit", all selected, forms from their fields. */
	loadForEditing(stored: string | null): void {
		let rows: unknown;
		try {
			rows = stored ? JSON.parse(stored) : null;
		} catch {
			rows = null;
		}
		if (!Array.isArray(rows)) {
			this.#notify.error('Failed to load documents for editing');
			return;
		}
		let loaded = 0;
		for (const row of rows) {
			if (typeof row !== 'object' || row === null) continue;
			const record = row as Record<string, unknown>;
			const documentId = record.id ?? record.documentId;
			if (typeof documentId !== 'string' && typeof documentId !== 'number') continue;
			const id = randomId();
			const name = String(record.fileName || record.documentName || record.title || documentId);
			this.list.entries.push({
				id,
				documentId: String(documentId),
				key: '',
				name,
				size: typeof record.contentLength === 'number' ? record.contentLength : 0,
				type: typeof record.contentType === 'string' ? record.contentType : '',
				progress: 100,
				uploadStatus: 'uploaded',
				speed: 0,
				lastLoaded: 0,
				lastTime: Date.now(),
				error: ''
			});
			this.records[id] = { registerId: '', organisationUserId: '', createdHere: false, kept: true };
			this.selected[id] = true;
			loaded++;
		}
		this.#notify.success(`Loaded ${loaded} documents for editing`);
		const first = this.entries[0];
		if (first) void this.open(first.id);
	}

	/** Revision mode: uploads the handed-over file, then prefills its form with the document's details. */
	async startRevision(handOver: {
		file: UploadSource;
		documentNumber: string;
		title: string;
		type: string;
		status: string;
		discipline: string;
		authorOrganisationId: string;
		notes: string;
		revision: string;
	}): Promise<void> {
		this.#notify.info('Uploading revision file...');
		await this.#addFile(handOver.file, true);
		const entry = this.entries.at(-1);
		if (!entry || entry.uploadStatus !== 'uploaded' || !this.forms[entry.id]) {
			this.#notify.error('Failed to upload revision file', 'Please try uploading again');
			return;
		}
		const byName = (choices: Choice[], name: string) =>
			choices.find((choice) => choice.name.trim().toLowerCase() === name.trim().toLowerCase() && name.trim() !== '')?.id ?? '';
		const form = this.forms[entry.id]!;
		form.values = {
			...form.values,
			documentNumber: handOver.documentNumber,
			title: handOver.title,
			typeId: byName(this.choices.types, handOver.type),
			revision: handOver.revision,
			revisionDate: '',
			statusId: byName(this.choices.statuses, handOver.status),
			disciplineId: byName(this.choices.disciplines, handOver.discipline),
			authorOrganisationId: handOver.authorOrganisationId,
			notes: handOver.notes
		};
		this.#notify.success('New revision file uploaded with prefilled data');
	}

	/** Revision mode opened without a file waiting (e.g. after a reload). */
	startRevisionMissing(): void {
		this.#notify.error('Failed to upload revision file', 'Please try uploading again');
	}

	notifyError(text: string): void {
		this.#notify.error(text);
	}

	/** The entry's status for a badge, for tests and the grid. */
	statusOf(id: string): UploadStatus | undefined {
		return this.list.get(id)?.uploadStatus;
	}
}

export type { DocumentRecord };
