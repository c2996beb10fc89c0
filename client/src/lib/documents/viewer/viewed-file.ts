/**
 * What the viewer shows a file as, and the service address it reads the file from.
 */

/** A file to view: a register document, a mail attachment or another stored file. */
export interface ViewedDocument {
	id: string;
	fileName: string | null;
	contentType: string | null;
	contentLength?: number | null;
	/** Set for files that are not register documents (mail attachments, other stored files). */
	storageKey?: string | null;
}

export type ViewerFileKind = 'pdf' | 'image' | 'spreadsheet' | 'csv' | 'other';

const TYPES: Record<string, ViewerFileKind> = {
	'application/pdf': 'pdf',
	'image/jpeg': 'image',
	'image/png': 'image',
	'image/gif': 'image',
	'image/webp': 'image',
	'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet': 'spreadsheet',
	'application/vnd.ms-excel': 'spreadsheet',
	'text/csv': 'csv',
	'application/csv': 'csv'
};

const ENDINGS: Record<string, ViewerFileKind> = {
	pdf: 'pdf',
	jpg: 'image',
	jpeg: 'image',
	png: 'image',
	gif: 'image',
	webp: 'image',
	xlsx: 'spreadsheet',
	xls: 'spreadsheet',
	csv: 'csv'
};

/** By the content type when it names a kind shown here, else by the file name's ending. */
export function viewerFileKind(contentType: string | null | undefined, fileName: string | null | undefined): ViewerFileKind {
	const type = (contentType ?? '').split(';')[0]!.trim().toLowerCase();
	const byType = TYPES[type];
	if (byType) return byType;
	const name = (fileName ?? '').trim().toLowerCase();
	const dot = name.lastIndexOf('.');
	return (dot >= 0 ? ENDINGS[name.slice(dot + 1)] : undefined) ?? 'other';
}

const MAIL_PREFIX = 'mail-attachments/';

/** A stored key as path segments, each escaped; keys that climb out of their folder are refused. */
function keyPath(key: string): string {
	const segments = key.split('/');
	if (segments.some((segment) => segment === '' || segment === '.' || segment === '..')) {
		throw new Error(`Not a storage key: ${key}`);
	}
	return segments.map(encodeURIComponent).join('/');
}

/**
 * The service address of a file for viewing: a mail attachment's key under
 * `/api/files/mail-attachments/`, another stored key under `/api/files/storage/`, a register
 * document by its id; always with `preview=true`.
 */
export function viewedFileAddress(document: Pick<ViewedDocument, 'id' | 'storageKey'>): string {
	const key = document.storageKey?.trim();
	let path: string;
	if (key && key.startsWith(MAIL_PREFIX)) path = `/api/files/mail-attachments/${keyPath(key.slice(MAIL_PREFIX.length))}`;
	else if (key) path = `/api/files/storage/${keyPath(key)}`;
	else path = `/api/documents/${encodeURIComponent(document.id)}/download`;
	return `${path}?preview=true`;
}

/** "Failed to fetch PDF: 404" from the service layer's "Download failed: 404"; null when it is no refusal. */
export function refusedStatus(error: unknown): number | null {
	const match = error instanceof Error ? /Download failed: (\d{3})/.exec(error.message) : null;
	return match ? Number(match[1]) : null;
}
