/**
 * The temporary documents page's flow: the row menu, registering the selection after asking, the
 * hand-over to the upload page's edit mode, and deleting (through the service, which removes the
 * stored file under the key it holds together with the record). What the page does afterwards
 * comes in as effects, so the tests need no page.
 */
import FilePen from '@lucide/svelte/icons/file-pen';
import FileCheck from '@lucide/svelte/icons/file-check';
import { BULK_EDIT_STORAGE_KEY, bulkEditEntry, documentHref, uploadHref, type ProjectScope } from '$lib/documents/register/document-register';
import type { RegisterRow } from '$lib/documents/register/document-rows';
import { documentDetails, downloadDocument } from '$lib/documents/register/documents-service';
import type { PreviewSubject } from '$lib/documents/register/document-register.svelte';
import { deleteDocument, registerDocuments } from '$lib/documents/upload/upload-service';
import { BulkDeleteFlow } from '$lib/shared/register/bulk-delete.svelte';
import type { RegisterBulkAction, RegisterState } from '$lib/shared/register/register-state.svelte';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { TEMPORARY_DELETE } from './temporary-documents';

export interface TemporaryRowActions {
	download: () => void;
	preview: () => void;
	edit: () => void;
	properties: () => void;
	history: () => void;
	remove: () => void;
}

export interface TemporarySetup {
	register: () => RegisterState<RegisterRow>;
	scope: () => ProjectScope;
	go: (href: string) => unknown;
	reload: () => unknown;
	notifier?: Notifier;
	store?: (key: string, value: string) => void;
}

export class TemporaryDocumentsFlow {
	editing = $state<string | null>(null);
	previewing = $state.raw<PreviewSubject | null>(null);
	/** The row whose delete runs, so it is not started twice. */
	deletingId = $state<string | null>(null);
	readonly registering = new DialogState<RegisterRow[]>();
	readonly deletion: BulkDeleteFlow<RegisterRow>;
	readonly bulkActions: readonly RegisterBulkAction<RegisterRow>[];
	readonly #setup: TemporarySetup;

	constructor(setup: TemporarySetup) {
		this.#setup = setup;
		this.deletion = new BulkDeleteFlow<RegisterRow>({
			register: setup.register,
			definition: TEMPORARY_DELETE,
			scope: setup.scope,
			reload: setup.reload,
			notifier: setup.notifier
		});
		this.bulkActions = [
			{ label: 'Register Document', icon: FileCheck, run: (rows) => this.askRegister(rows) },
			{ label: 'Bulk Edit', icon: FilePen, run: (rows) => this.bulkEdit(rows) },
			this.deletion.action
		];
	}

	get #notifier(): Notifier {
		return this.#setup.notifier ?? toastNotifier;
	}

	rowMenu(row: RegisterRow): TemporaryRowActions {
		const page = () => void this.#setup.go(documentHref(this.#setup.scope(), row.id));
		return {
			download: () => void this.download(row),
			preview: () => (this.previewing = { id: row.id, fileName: row.fileName, contentType: row.contentType }),
			edit: () => (this.editing = row.id),
			properties: page,
			history: page,
			remove: () => void this.deleteOne(row)
		};
	}

	async download(row: RegisterRow): Promise<void> {
		const saved = await downloadDocument(row.id);
		if (saved.ok) this.#notifier.success('Document downloaded successfully');
		else this.#notifier.error('Failed to download document');
	}

	/** One document: its file and record go together, by the service's own key. */
	async deleteOne(row: RegisterRow): Promise<void> {
		if (this.deletingId) return;
		this.deletingId = row.id;
		try {
			const deleted = await deleteDocument(row.id);
			if (!deleted.ok) {
				this.#notifier.error('Failed to delete document');
				return;
			}
			this.#notifier.success('Document deleted successfully');
			this.#setup.register().deselect([row.id]);
			await this.#setup.reload();
		} finally {
			this.deletingId = null;
		}
	}

	askRegister(rows: readonly RegisterRow[]): void {
		if (rows.length === 0) {
			this.#notifier.error('Please select at least one document to register');
			return;
		}
		this.registering.show([...rows]);
	}

	async confirmRegister(): Promise<void> {
		await this.registering.run(async (rows) => {
			const registered = await registerDocuments(rows.map((row) => row.id));
			if (!registered.ok) {
				this.#notifier.error('Failed to register documents');
				return false;
			}
			this.#notifier.success('Documents registered successfully');
			this.#setup.register().clearSelection();
			await this.#setup.reload();
			return true;
		});
	}

	/** Hands the selection, each row with its details, to the upload page's edit mode. */
	async bulkEdit(rows: readonly RegisterRow[]): Promise<void> {
		if (rows.length === 0) return;
		const details = await Promise.all(rows.map((row) => documentDetails(row.id)));
		const entries = rows.map((row, index) => {
			const found = details[index];
			return bulkEditEntry(row, found?.ok ? found.value : null);
		});
		try {
			(this.#setup.store ?? ((key, value) => globalThis.localStorage.setItem(key, value)))(BULK_EDIT_STORAGE_KEY, JSON.stringify(entries));
		} catch (error) {
			console.warn('[documents] bulk edit hand-over failed:', error);
			this.#notifier.error('Failed to prepare documents for editing');
			return;
		}
		await this.#setup.go(uploadHref(this.#setup.scope(), 'edit'));
	}
}
