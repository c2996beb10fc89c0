/**
 * Showing and saving stored files. Inside the desktop the session lives in the host, so a file is
 * never opened by a plain address: a preview is fetched through the service layer into an object
 * URL, and a save goes from the host's network straight into the download folder.
 */
import { saveDownload } from '$lib/core/native-files';
import { serviceFiles } from '$lib/core/object-url';
import { isDesktop, isNativePlatform, pageWindow } from '$lib/core/platform';
import { apiFetch, resolveApiUrl } from '$lib/core/service/transport';
import { parseAnswer } from '$lib/core/service/answer';
import { storedFileAddress } from './addresses';
import { dispositionFileName } from './file-names';

/** A request whose answer is the file (for example a combined PDF made on request). */
export interface FileRequest {
	method?: 'GET' | 'POST';
	json?: unknown;
}

/** How long a saved blob stays addressable: the engine reads it after the click returns. */
const SAVED_URL_LIFETIME_MS = 60_000;

function clickLink(href: string, fileName: string): void {
	const doc = pageWindow()?.document;
	if (!doc) throw new Error('Saving a file needs a page');
	const link = doc.createElement('a');
	link.href = href;
	link.download = fileName;
	link.style.display = 'none';
	doc.body.appendChild(link);
	link.click();
	link.remove();
}

function refusalText(text: string, status: number): string {
	const answer = parseAnswer(text);
	const said = answer?.message ?? answer?.error;
	return typeof said === 'string' && said.trim() !== '' ? said : `Download failed: ${status}`;
}

/** Fetches the answer as a blob and hands it to the engine's download (which the host saves). */
async function saveAnswer(path: string, fallbackName: string, request: FileRequest): Promise<string> {
	const method = request.method ?? 'GET';
	const response = await apiFetch(path, {
		method,
		body: request.json === undefined ? undefined : JSON.stringify(request.json)
	});
	if (!response.ok) throw new Error(refusalText(await response.text().catch(() => ''), response.status));
	const name = dispositionFileName(response.headers.get('Content-Disposition'), fallbackName);
	const url = URL.createObjectURL(await response.blob());
	try {
		clickLink(url, name);
	} finally {
		setTimeout(() => URL.revokeObjectURL(url), SAVED_URL_LIFETIME_MS);
	}
	return name;
}

/**
 * Saves the service file at `path` and resolves with the name it was saved under. On the desktop a
 * GET goes straight to the download folder through the host (named by the answer's
 * Content-Disposition, else `fallbackName`); an answer to a POST is fetched and then saved. In a
 * browser a GET is a plain link. A refusal throws the service's `message`/`error`.
 */
export async function saveServiceFile(path: string, fallbackName: string, request: FileRequest = {}): Promise<string> {
	const method = request.method ?? 'GET';
	if (method === 'GET' && request.json === undefined) {
		if (isDesktop()) {
			const saved = await saveDownload(resolveApiUrl(path), { fallbackName });
			return saved.name;
		}
		if (!isNativePlatform()) {
			clickLink(resolveApiUrl(path), dispositionFileName(null, fallbackName));
			return fallbackName;
		}
	}
	return saveAnswer(path, fallbackName, request);
}

/** An object URL showing the service file at `path`; call releasePreview(path) when done. */
export function previewServiceFile(path: string): Promise<string> {
	return serviceFiles.acquire(path);
}

export function releasePreview(path: string): void {
	serviceFiles.release(path);
}

/** Types the window shows itself; everything else is saved. */
export function isPreviewable(contentType: string | null | undefined): boolean {
	const type = (contentType ?? '').toLowerCase();
	return type.startsWith('image/') || type === 'application/pdf';
}

export type ShownFile =
	| { shown: 'preview'; url: string; path: string }
	| { shown: 'saved'; name: string }
	| { shown: 'opened' };

/**
 * Shows a stored file: in the desktop an image or PDF as an object URL to preview (release it with
 * releasePreview(path)), anything else saved to disk; in a browser its address opens in a new window.
 */
export async function showStoredFile(
	key: string,
	file: { fileName: string; contentType?: string | null }
): Promise<ShownFile> {
	if (!isNativePlatform()) {
		pageWindow()?.open(resolveApiUrl(storedFileAddress(key, { preview: true })), '_blank', 'noopener');
		return { shown: 'opened' };
	}
	if (isPreviewable(file.contentType)) {
		const path = storedFileAddress(key, { preview: true });
		return { shown: 'preview', url: await previewServiceFile(path), path };
	}
	const name = await saveServiceFile(storedFileAddress(key, { download: true }), file.fileName);
	return { shown: 'saved', name };
}
