/**
 * The document register's flow: history on or off, list or tiles, and everything the register
 * does to documents (open, row menu, bulk actions) with the dialogs those use. What the page does
 * afterwards (go to an address, reload the page data) comes in as effects, so the tests need no page.
 */
import Archive from '@lucide/svelte/icons/archive';
import Copy from '@lucide/svelte/icons/copy';
import Eye from '@lucide/svelte/icons/eye';
import FileDown from '@lucide/svelte/icons/file-down';
import FilePen from '@lucide/svelte/icons/file-pen';
import FileStack from '@lucide/svelte/icons/file-stack';
import Link from '@lucide/svelte/icons/link';
import Send from '@lucide/svelte/icons/send';
import Trash2 from '@lucide/svelte/icons/trash-2';
import { BulkDeleteFlow } from '$lib/shared/register/bulk-delete.svelte';
import type { RegisterBulkAction, RegisterState } from '$lib/shared/register/register-state.svelte';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import type { RowMenuActions } from './cells/DocumentRowMenu.svelte';
import type { RegisterRow } from './document-rows';
import {
	BULK_EDIT_STORAGE_KEY,
	bulkEditEntry,
	combineRefusal,
	DOCUMENT_DELETE,
	documentHref,
	mailComposeHref,
	mailedDeleteRefusal,
	openTarget,
	uploadHref,
	viewHref,
	type ProjectScope
} from './document-register';
import {
	combinePdfs,
	documentDetails,
	downloadDocument,
	downloadZip,
	markObsolete,
	OBSOLETE_FAILURE_MANY,
	OBSOLETE_FAILURE_ONE,
	pageCount
} from './documents-service';
import { PublicLinkState } from './public-link.svelte';

export type RegisterView = 'list' | 'tile';

/** The document a preview dialog shows. */
export interface PreviewSubject {
	id: string;
	fileName?: string | null;
	contentType?: string | null;
}

export interface DocumentRegisterSetup {
	register: () => RegisterState<RegisterRow>;
	scope: () => ProjectScope;
	/** Goes to an address inside the program. */
	go: (href: string) => unknown;
	/** Loads the page data again. */
	reload: () => unknown;
	/** The public web address of the service, for shared links. */
	publicBase: () => string;
	notifier?: Notifier;
	/** Keeps the bulk edit hand-over for the upload page; throws when it cannot. */
	store?: (key: string, value: string) => void;
	writeClipboard?: (text: string) => Promise<void>;
}

function localStore(key: string, value: string): void {
	globalThis.localStorage.setItem(key, value);
}

export class DocumentRegisterFlow {
	showAllRevisions = $state(false);
	view = $state<RegisterView>('list');
	/** The label of the file action running now ("Download as Zip", ...), so it is not started twice. */
	working = $state<string | null>(null);
	/** The edit sheet's document, the preview dialog's, the bulk supersede dialog's documents. */
	editing = $state<string | null>(null);
	previewing = $state.raw<PreviewSubject | null>(null);
	superseding = $state.raw<RegisterRow[] | null>(null);
	/** The person and organisation cards. */
	person = $state.raw<RegisterRow | null>(null);

	readonly deletion: BulkDeleteFlow<RegisterRow>;
	readonly obsoleting = new DialogState<RegisterRow[]>();
	readonly publicLink: PublicLinkState;
	/** The "documents-register" bar's actions; the register shows them in its own order. */
	readonly bulkActions: readonly RegisterBulkAction<RegisterRow>[] = [
		{ label: 'View Selected ({n})', icon: Eye, run: (rows) => this.viewSelected(rows) },
		{ label: 'Bulk Edit', icon: FilePen, run: (rows) => this.bulkEdit(rows) },
		{ label: 'Bulk Supersede', icon: FileStack, run: (rows) => this.supersede(rows) },
		{ label: 'Delete', icon: Trash2, run: () => this.deletion.start() },
		{ label: 'Mark Obsolete', icon: Archive, run: (rows) => this.obsoleting.show(rows) },
		{ label: 'Public Link', icon: Link, run: (rows) => this.publicLink.show(rows) },
		{ label: 'Issue Transmittal', icon: Send, run: (rows) => this.issueTransmittal(rows) },
		{ label: 'Download as Single PDF', icon: Copy, run: (rows) => this.combine(rows) },
		{ label: 'Download as Zip', icon: FileDown, run: (rows) => this.zip(rows) }
	];
	readonly #setup: DocumentRegisterSetup;

	constructor(setup: DocumentRegisterSetup) {
		this.#setup = setup;
		this.deletion = new BulkDeleteFlow<RegisterRow>({
			register: setup.register,
			definition: DOCUMENT_DELETE,
			scope: setup.scope,
			reload: setup.reload,
			notifier: setup.notifier,
			refuse: mailedDeleteRefusal
		});
		this.publicLink = new PublicLinkState({
			scope: setup.scope,
			publicBase: setup.publicBase,
			notifier: setup.notifier,
			writeClipboard: setup.writeClipboard
		});
	}

	get #notifier(): Notifier {
		return this.#setup.notifier ?? toastNotifier;
	}

	toggleHistory(): void {
		this.showAllRevisions = !this.showAllRevisions;
	}

	toggleView(): void {
		this.view = this.view === 'list' ? 'tile' : 'list';
	}

	// ---- opening ---------------------------------------------------------------------------

	/** A click on a number or title: the view page for IFC models and one-page PDFs, else the preview. */
	async open(row: RegisterRow): Promise<void> {
		const target = await openTarget(row, this.#setup.scope(), pageCount);
		if (target.kind === 'view') await this.#setup.go(target.href);
		else this.previewing = { id: row.id, fileName: row.fileName, contentType: row.contentType };
	}

	rowMenu(row: RegisterRow): RowMenuActions {
		return {
			download: () => void this.download(row),
			preview: () => void this.preview(row),
			edit: () => (this.editing = row.id),
			properties: () => void this.#setup.go(documentHref(this.#setup.scope(), row.id)),
			markObsolete: () => void this.markOneObsolete(row)
		};
	}

	async download(row: RegisterRow): Promise<void> {
		const saved = await downloadDocument(row.id);
		if (saved.ok) this.#notifier.success('Document downloaded successfully');
		else this.#notifier.error('Failed to download document');
	}

	/** Loads the document's details, then previews it. */
	async preview(row: RegisterRow): Promise<void> {
		const details = await documentDetails(row.id, 'Failed to preview document');
		if (!details.ok) {
			this.#notifier.error('Failed to preview document');
			return;
		}
		const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);
		this.previewing = {
			id: row.id,
			fileName: text(details.value.fileName) ?? row.fileName,
			contentType: text(details.value.contentType) ?? row.contentType
		};
	}

	async markOneObsolete(row: RegisterRow): Promise<void> {
		const marked = await markObsolete([row.id], OBSOLETE_FAILURE_ONE);
		if (!marked.ok) {
			this.#notifier.error(OBSOLETE_FAILURE_ONE);
			return;
		}
		this.#notifier.success(marked.value);
		await this.#setup.reload();
	}

	// ---- bulk actions ----------------------------------------------------------------------

	viewSelected(rows: readonly RegisterRow[]): void {
		if (rows.length > 0) void this.#setup.go(viewHref(this.#setup.scope(), rows.map((row) => row.id)));
	}

	issueTransmittal(rows: readonly RegisterRow[]): void {
		if (rows.length > 0) void this.#setup.go(mailComposeHref(this.#setup.scope(), rows.map((row) => row.id)));
	}

	supersede(rows: readonly RegisterRow[]): void {
		if (rows.length > 0) this.superseding = [...rows];
	}

	/** After bulk supersede: the selection is done with and the register shows the new revisions. */
	async superseded(): Promise<void> {
		this.superseding = null;
		this.#setup.register().clearSelection();
		await this.#setup.reload();
	}

	/** Hands the selection to the upload page in edit mode, each row with its full details. */
	async bulkEdit(rows: readonly RegisterRow[]): Promise<void> {
		if (rows.length === 0 || this.working) return;
		this.working = 'Bulk Edit';
		try {
			const details = await Promise.all(rows.map((row) => documentDetails(row.id)));
			const entries = rows.map((row, index) => {
				const found = details[index];
				return bulkEditEntry(row, found?.ok ? found.value : null);
			});
			(this.#setup.store ?? localStore)(BULK_EDIT_STORAGE_KEY, JSON.stringify(entries));
		} catch (error) {
			console.warn('[documents] bulk edit hand-over failed:', error);
			this.#notifier.error('Failed to prepare documents for editing');
			return;
		} finally {
			this.working = null;
		}
		await this.#setup.go(uploadHref(this.#setup.scope(), 'edit'));
	}

	async confirmObsolete(): Promise<void> {
		await this.obsoleting.run(async (rows) => {
			const marked = await markObsolete(rows.map((row) => row.id), OBSOLETE_FAILURE_MANY);
			if (!marked.ok) {
				this.#notifier.error(OBSOLETE_FAILURE_MANY);
				return false;
			}
			this.#notifier.success(marked.value);
			this.#setup.register().clearSelection();
			await this.#setup.reload();
			return true;
		});
	}

	async combine(rows: readonly RegisterRow[]): Promise<void> {
		const refusal = combineRefusal(rows);
		if (refusal) {
			this.#notifier.error(refusal);
			return;
		}
		await this.#fileAction('Download as Single PDF', () => combinePdfs(rows.map((row) => row.id)), 'PDFs combined successfully');
	}

	async zip(rows: readonly RegisterRow[]): Promise<void> {
		await this.#fileAction('Download as Zip', () => downloadZip(rows.map((row) => row.id)), 'ZIP file created successfully');
	}

	async #fileAction(label: string, run: () => Promise<{ ok: true } | { ok: false; error: string }>, success: string): Promise<void> {
		if (this.working) return;
		this.working = label;
		try {
			const saved = await run();
			if (saved.ok) this.#notifier.success(success);
			else this.#notifier.error(saved.error);
		} finally {
			this.working = null;
		}
	}
}
