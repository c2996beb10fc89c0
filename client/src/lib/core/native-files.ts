/**
 * Files the user chose or dropped, held by the desktop host and known to the page by handle.
 * Large documents never pass through the page: the host runs the file chooser, uploads a handle
 * straight from disk, and saves downloads straight into the download folder.
 */
import { base64ToBytes } from './base64';
import { invoke, listen, type Unlisten } from './native';
import { nativeFetchFromDisk, type DiskBody, type UploadProgressHandler } from './native-fetch';

export interface ChosenFile {
	handle: string;
	name: string;
	size: number;
	type: string;
}

export interface ChooseOptions {
	multiple?: boolean;
	/** MIME types ("image/*", "application/pdf") and extensions (".pdf"), as an input's accept. */
	accept?: string[];
}

/** The largest slice the host hands over at once. */
export const MAX_SLICE_BYTES = 4 * 1024 * 1024;

/** Files the host told this page about, so a File from an input or a drop can find its handle. */
const known: ChosenFile[] = [];

function remember(files: ChosenFile[]): ChosenFile[] {
	known.push(...files);
	return files;
}

/** Shows the host's file chooser; resolves with no files when the user cancels. */
export async function chooseFiles(options: ChooseOptions = {}): Promise<ChosenFile[]> {
	return remember(await invoke<ChosenFile[]>('files.choose', { ...options }));
}

/** Bytes `offset` .. `offset + length` of a chosen file (fewer at its end), for previews. */
export async function readFileSlice(file: ChosenFile, offset: number, length: number): Promise<Uint8Array> {
	if (length > MAX_SLICE_BYTES) throw new Error(`A slice holds at most ${MAX_SLICE_BYTES} bytes`);
	return base64ToBytes(await invoke<string>('files.slice', { handle: file.handle, offset, length }));
}

/** Lets the host forget a file the page no longer needs. */
export async function releaseFile(file: ChosenFile): Promise<void> {
	const index = known.indexOf(file);
	if (index >= 0) known.splice(index, 1);
	await invoke('files.release', { handle: file.handle });
}

/**
 * The handle of a File the page got from an <input type="file"> or a drop: the host reports those
 * files as it hands them over; they are matched by name and size, latest first.
 */
export function handleFor(file: { name: string; size: number }): ChosenFile | undefined {
	for (let i = known.length - 1; i >= 0; i--) {
		const candidate = known[i]!;
		if (candidate.name === file.name && candidate.size === file.size) return candidate;
	}
	return undefined;
}

/** Starts following the host's reports of chosen and dropped files; returns the stop function. */
export function followChosenFiles(onFiles?: (files: ChosenFile[]) => void): Unlisten {
	const handler = (payload: { files?: ChosenFile[] }) => {
		const files = remember(payload?.files ?? []);
		if (files.length > 0) onFiles?.(files);
	};
	const stops = [listen('files-chosen', handler), listen('files-dropped', handler)];
	return () => stops.forEach((stop) => stop());
}

export type UploadPart =
	| { name: string; value: string }
	| { name: string; file: ChosenFile; filename?: string; type?: string };

export interface UploadInit {
	method?: string;
	headers?: HeadersInit;
	signal?: AbortSignal;
	/** Bytes of the body the host has written so far, and the body's size. */
	onProgress?: UploadProgressHandler;
}

export interface FileRange {
	/** First byte sent. */
	offset: number;
	/** How many bytes from there; the host refuses a range that passes the file's end. */
	length: number;
}

/**
 * Uploads a chosen file as the whole request body (PUT by default), streamed from disk; with
 * `range`, only those bytes (one part of a multipart upload).
 */
export function uploadFile(
	url: string,
	file: ChosenFile,
	init: UploadInit & { range?: FileRange } = {}
): Promise<Response> {
	const { onProgress, range, ...rest } = init;
	const body: DiskBody = range
		? { bodyFile: file.handle, bodyOffset: range.offset, bodyLength: range.length }
		: { bodyFile: file.handle };
	return nativeFetchFromDisk(url, body, { method: 'PUT', ...rest, onUploadProgress: onProgress });
}

/** Sends a multipart/form-data body whose file parts stream from disk (POST by default). */
export function uploadMultipart(url: string, parts: UploadPart[], init: UploadInit = {}): Promise<Response> {
	const body: DiskBody = {
		multipart: parts.map((part) =>
			'file' in part
				? { name: part.name, file: part.file.handle, filename: part.filename, type: part.type }
				: part
		)
	};
	const { onProgress, ...rest } = init;
	return nativeFetchFromDisk(url, body, { method: 'POST', ...rest, onUploadProgress: onProgress });
}

export interface SavedDownload {
	name: string;
	size: number;
}

/**
 * Has the host fetch `url` straight into the user's download folder; resolves with the saved file
 * name (never one that replaced an existing file) once it is complete. The name is `name`, else
 * the answer's Content-Disposition, else `fallbackName`, else the address's last segment.
 */
export function saveDownload(
	url: string,
	options: { name?: string; fallbackName?: string; headers?: [string, string][] } = {}
): Promise<SavedDownload> {
	return invoke<SavedDownload>('http.download', { url, method: 'GET', ...options });
}

/** Whether `value` is a handle of a chosen file rather than bytes the page holds. */
export function isChosenFile(value: unknown): value is ChosenFile {
	return (
		typeof value === 'object' &&
		value !== null &&
		typeof (value as ChosenFile).handle === 'string' &&
		typeof (value as ChosenFile).size === 'number' &&
		!(typeof Blob !== 'undefined' && value instanceof Blob)
	);
}
