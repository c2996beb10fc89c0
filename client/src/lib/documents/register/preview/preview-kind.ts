/** How a stored file can be shown in the page before the full viewer: as a PDF, an image, or not at all. */
export type PreviewKind = 'pdf' | 'image' | 'none';

const IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/gif', 'image/webp', 'image/bmp'];
const IMAGE_ENDINGS = ['.jpg', '.jpeg', '.png', '.gif', '.webp', '.bmp'];

/** By the content type when it says something definite, else by the file name's ending. */
export function previewKind(contentType: string | null | undefined, fileName: string | null | undefined): PreviewKind {
	const type = (contentType ?? '').split(';')[0]!.trim().toLowerCase();
	if (type === 'application/pdf') return 'pdf';
	if (IMAGE_TYPES.includes(type)) return 'image';
	if (type !== '' && type !== 'application/octet-stream') return 'none';
	const name = (fileName ?? '').trim().toLowerCase();
	if (name.endsWith('.pdf')) return 'pdf';
	return IMAGE_ENDINGS.some((ending) => name.endsWith(ending)) ? 'image' : 'none';
}

/** The service path of a document's file for showing inline. */
export function previewPath(documentId: string): string {
	return `/api/documents/${encodeURIComponent(documentId)}/preview`;
}
