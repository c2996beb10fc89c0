/**
 * Saves bytes made in the page (an export, a QR sheet) under a file name. The page offers them
 * as a download; in the desktop window the host takes every download into the user's download
 * folder under a cleaned name that never replaces an existing file.
 */

/** How long the blob stays addressable: the engine reads it after the click returns. */
const BLOB_URL_LIFETIME_MS = 60_000;

export function saveBlob(blob: Blob, fileName: string): void {
	const url = URL.createObjectURL(blob);
	try {
		const link = document.createElement('a');
		link.href = url;
		link.download = fileName;
		link.style.display = 'none';
		document.body.appendChild(link);
		link.click();
		link.remove();
	} finally {
		setTimeout(() => URL.revokeObjectURL(url), BLOB_URL_LIFETIME_MS);
	}
}
