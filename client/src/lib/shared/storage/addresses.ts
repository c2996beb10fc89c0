/** Service addresses of stored files. */
import { MAIL_ATTACHMENT_PREFIX } from './keys';

/** Each "/"-separated part of the key encoded, so the key keeps its folders in the path. */
function encodeKeyPath(key: string): string {
	return key.split('/').map(encodeURIComponent).join('/');
}

/**
 * The service path that reads a stored file: mail attachments through their own route, every other
 * key through the storage route; `preview` asks for inline display.
 */
export function storedFileAddress(key: string, options: { preview?: boolean; download?: boolean } = {}): string {
	const path = key.startsWith(MAIL_ATTACHMENT_PREFIX)
		? `/api/files/mail-attachments/${encodeKeyPath(key.slice(MAIL_ATTACHMENT_PREFIX.length))}`
		: `/api/files/storage/${encodeKeyPath(key)}`;
	if (options.preview) return `${path}?preview=true`;
	if (options.download) return `${path}?download=true`;
	return path;
}
