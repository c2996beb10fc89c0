/**
 * The document register's declaration and its pure rules: what the register is called and how it
 * starts, what its search looks in, the colour of each status, where its links go, which page a
 * document opens in, and the guards and texts of the bulk actions.
 */
import { constructFilterFn } from '@tanstack/table-core';
import { fillCount, valueFilter, type SimpleBulkDelete } from '$lib/shared/register/engine';
import type { Tone } from '$lib/shared/ui/status-tones';
import { documentLabel, isPdf, isYes, type DocumentStatus, type RegisterRow } from './document-rows';

export const DOCUMENT_REGISTER = {
	title: 'Documents Register',
	description: "View and manage your project's documents.",
	windowTitle: 'Documents | Mavoli',
	tableKey: 'documents-register',
	exportFileName: 'documents-register',
	searchColumn: 'documentName',
	defaultGrouping: ['discipline'],
	defaultSorting: [{ id: 'documentNumber', desc: false }]
} as const;

/** What the register page's loader depends on; invalidating it reloads the page data. */
export const REGISTER_DEPENDENCY = 'app:documents-register';

export const NOT_SENT_TEXT = 'Not sent in Mail yet. Users outside your Org may not see this Document yet.';

// ---- search ---------------------------------------------------------------------------------

/** The text the search box looks in: title, number, status, author name and organisation. */
export function searchText(row: RegisterRow): string {
	return [row.documentName, row.documentNumber, row.status, row.author?.name, row.organisation]
		.filter(Boolean)
		.join('\n')
		.toLowerCase();
}

/**
 * The title column's filter: typed text is searched over `searchText` (kept per row, since a
 * keystroke re-filters every row), a value list matches titles.
 */
const searchTexts = new WeakMap<object, string>();
export const documentSearch = constructFilterFn({
	filter: (value: unknown, filterValue: unknown, row, columnId) => {
		if (typeof filterValue !== 'string') return valueFilter.filter(value, filterValue, row, columnId);
		const record = row.original as RegisterRow;
		let text = searchTexts.get(record);
		if (text === undefined) {
			text = searchText(record);
			searchTexts.set(record, text);
		}
		return text.includes(filterValue.toLowerCase());
	},
	autoRemove: valueFilter.autoRemove,
	resolveFilterValue: valueFilter.resolveFilterValue
});

// ---- statuses -------------------------------------------------------------------------------

const STYLE_TONES: Readonly<Record<string, Tone>> = {
	default: 'info',
	secondary: 'neutral',
	destructive: 'danger',
	warning: 'warning',
	success: 'success',
	outline: 'neutral'
};

/** Status name (lower case, as the badge looks it up) to tone; unknown styles take "default". */
export function statusTones(statuses: readonly DocumentStatus[]): Record<string, Tone> {
	const tones: Record<string, Tone> = {};
	for (const status of statuses) {
		const style = status.documentStatusStyle ?? 'default';
		tones[status.name.trim().toLowerCase()] = STYLE_TONES[style] ?? 'info';
	}
	return tones;
}

/** The tone of a status not in the project's list: "default". */
export const UNLISTED_STATUS_TONE: Tone = 'info';

// ---- addresses ------------------------------------------------------------------------------

export interface ProjectScope {
	organisationId: string;
	projectId: string;
}

const part = encodeURIComponent;

export function documentsBase({ organisationId, projectId }: ProjectScope): string {
	return `/${part(organisationId)}/${part(projectId)}/documents`;
}

export const registerHref = (scope: ProjectScope) => `${documentsBase(scope)}/register`;
export const uploadHref = (scope: ProjectScope, mode?: 'edit' | 'revision') =>
	`${documentsBase(scope)}/upload${mode ? `?mode=${mode}` : ''}`;
export const transmittalsHref = (scope: ProjectScope) => `${documentsBase(scope)}/transmittals`;
export const documentHref = (scope: ProjectScope, id: string) => `${documentsBase(scope)}/${part(id)}`;
export const viewHref = (scope: ProjectScope, ids: readonly string[]) =>
	`${documentsBase(scope)}/view?ids=${ids.map(part).join(',')}`;
export const mailComposeHref = ({ organisationId, projectId }: ProjectScope, ids: readonly string[]) =>
	`/${part(organisationId)}/${part(projectId)}/mail/create?documents=${ids.map(part).join(',')}`;
export const thumbnailPath = ({ organisationId, projectId }: ProjectScope, id: string) =>
	`/api/${part(organisationId)}/${part(projectId)}/documents/${part(id)}/thumbnail`;

/** The shared link: the service's public address (the page's origin on the web) and "/public/{token}". */
export function publicLinkUrl(base: string, token: string): string {
	return `${base.replace(/\/+$/, '')}/public/${part(token)}`;
}

// ---- opening a document ---------------------------------------------------------------------

export type OpenTarget = { kind: 'view'; href: string } | { kind: 'preview' };

/**
 * Where a document opens: an IFC model and a one-page PDF on the view page, anything else (or a
 * page count that could not be had) in the preview dialog. `countPages` is asked only when the
 * name does not decide.
 */
export async function openTarget(
	row: Pick<RegisterRow, 'id' | 'fileName'>,
	scope: ProjectScope,
	countPages: (id: string) => Promise<{ ok: true; value: { pageCount: number; isPDF: boolean } } | { ok: false }>
): Promise<OpenTarget> {
	const view: OpenTarget = { kind: 'view', href: viewHref(scope, [row.id]) };
	if ((row.fileName ?? '').toLowerCase().endsWith('.ifc')) return view;
	try {
		const counted = await countPages(row.id);
		if (counted.ok && counted.value.isPDF && counted.value.pageCount === 1) return view;
	} catch {
		// Any failure opens the preview.
	}
	return { kind: 'preview' };
}

// ---- bulk action guards and texts -----------------------------------------------------------

/** Why a delete may not run: documents sent in mail stay in the register. */
export function mailedDeleteRefusal(rows: readonly RegisterRow[]): string | null {
	const mailed = rows.filter((row) => isYes(row.hasMail));
	if (mailed.length === 0) return null;
	const k = mailed.length;
	const names = mailed.map(documentLabel).join(', ');
	return `Cannot delete ${k} document${k === 1 ? '' : 's'} that ${k === 1 ? 'has' : 'have'} been issued in mail transmittals: ${names}`;
}

export const deleteTexts = {
	title: 'Are you absolutely sure?',
	body: (n: number) =>
		fillCount(
			'This action will permanently delete {n} document{s} from the register. This cannot be undone. Only documents that have not been issued in mail transmittals can be deleted.',
			n
		),
	confirm: (n: number) => fillCount('Delete Document{s}', n),
	busy: 'Deleting...',
	success: (n: number) => fillCount('Successfully deleted {n} document{s} from register', n)
};

/** The register's bulk delete: one DELETE per document, all at once. */
export const DOCUMENT_DELETE: SimpleBulkDelete = {
	register: 'documents-register',
	title: deleteTexts.title,
	text: deleteTexts.body,
	confirm: deleteTexts.confirm,
	busy: deleteTexts.busy,
	path: (record) => `/api/documents/${part(String(record.id))}`,
	success: deleteTexts.success,
	failure: 'Failed to delete selected documents'
};

export const obsoleteTexts = {
	title: 'Mark as Obsolete',
	body: (n: number) =>
		fillCount(
			'This will mark {n} document{s} as obsolete. Obsolete documents will be hidden from the register view and only visible when Document History is enabled. This indicates that the document has been superseded or is no longer current.',
			n
		),
	confirm: 'Mark as Obsolete'
};

/** Why the selection cannot be combined into one PDF, or null when every file is a PDF. */
export function combineRefusal(rows: readonly RegisterRow[]): string | null {
	const others = rows.filter((row) => !isPdf(row)).length;
	return others === 0 ? null : `Cannot combine files: ${others} file(s) are not PDFs`;
}

/** A document in the public-link dialog's list: number, else title, else "Document {id start}". */
export function sharedDocumentLabel(row: Pick<RegisterRow, 'id' | 'documentNumber' | 'documentName'>): string {
	return row.documentNumber || row.documentName || `Document ${row.id.slice(0, 8)}`;
}

/**
 * A row of the bulk edit hand-over: the document's details over the row, keeping the row's file
 * name when the details have none, with the file's length (0) and type (octet-stream) defaulted.
 */
export function bulkEditEntry(row: RegisterRow, details: Record<string, unknown> | null): Record<string, unknown> {
	const merged: Record<string, unknown> = { ...row, ...(details ?? {}) };
	if (!merged.fileName) merged.fileName = row.fileName;
	merged.contentLength = typeof merged.contentLength === 'number' ? merged.contentLength : (row.size ?? 0);
	merged.contentType = merged.contentType || 'application/octet-stream';
	return merged;
}

export const BULK_EDIT_STORAGE_KEY = 'bulkEditDocuments';
