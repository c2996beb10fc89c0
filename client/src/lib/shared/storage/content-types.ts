/** The content type a file is stored with. */
import { fileExtension } from './file-names';

export const DEFAULT_CONTENT_TYPE = 'application/octet-stream';

const BY_EXTENSION: Readonly<Record<string, string>> = {
	ifc: 'application/ifc',
	pdf: 'application/pdf',
	doc: 'application/msword',
	docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
	xls: 'application/vnd.ms-excel',
	xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
	ppt: 'application/vnd.ms-powerpoint',
	pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
	txt: 'text/plain',
	csv: 'text/csv',
	jpg: 'image/jpeg',
	jpeg: 'image/jpeg',
	png: 'image/png',
	gif: 'image/gif',
	webp: 'image/webp',
	svg: 'image/svg+xml',
	zip: 'application/zip',
	rar: 'application/x-rar-compressed'
};

/** The type reported for the file; when empty, the one its extension names (any case). */
export function contentTypeFor(name: string, reported?: string | null): string {
	if (reported) return reported;
	return BY_EXTENSION[fileExtension(name).toLowerCase()] ?? DEFAULT_CONTENT_TYPE;
}
