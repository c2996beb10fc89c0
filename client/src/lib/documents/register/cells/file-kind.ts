/** What kind of file a document is, for its icon: by the content type, else by the name's extension. */
export type FileKind = 'pdf' | 'image' | 'spreadsheet' | 'word' | 'drawing' | 'model' | 'archive' | 'text' | 'other';

const BY_EXTENSION: Readonly<Record<string, FileKind>> = {
	pdf: 'pdf',
	png: 'image',
	jpg: 'image',
	jpeg: 'image',
	gif: 'image',
	webp: 'image',
	svg: 'image',
	xls: 'spreadsheet',
	xlsx: 'spreadsheet',
	csv: 'spreadsheet',
	doc: 'word',
	docx: 'word',
	dwg: 'drawing',
	dxf: 'drawing',
	ifc: 'model',
	zip: 'archive',
	txt: 'text'
};

export function fileKind(contentType: string | null | undefined, fileName: string | null | undefined): FileKind {
	const type = (contentType ?? '').toLowerCase();
	if (type === 'application/pdf') return 'pdf';
	if (type.startsWith('image/')) return 'image';
	if (type.includes('spreadsheet') || type.includes('excel') || type === 'text/csv') return 'spreadsheet';
	if (type.includes('wordprocessing') || type === 'application/msword') return 'word';
	const name = (fileName ?? '').toLowerCase();
	const dot = name.lastIndexOf('.');
	return dot >= 0 ? (BY_EXTENSION[name.slice(dot + 1)] ?? 'other') : 'other';
}

/** Images and PDFs have thumbnails from the service; other files show their icon. */
export function hasThumbnail(contentType: string | null | undefined, fileName: string | null | undefined): boolean {
	const kind = fileKind(contentType, fileName);
	if (kind === 'pdf') return true;
	if (kind !== 'image') return false;
	const type = (contentType ?? '').toLowerCase();
	if (['image/jpeg', 'image/png', 'image/gif', 'image/webp'].includes(type)) return true;
	return /\.(jpe?g|png|gif|webp)$/i.test(fileName ?? '');
}
