/**
 * Uploads into the service's object storage: one request below 500 MiB, multipart through presigned
 * part addresses at or above it, with progress, speed and cancellation; the simple upload, the
 * personal-document upload and deletion. Every failure is an Error carrying the text to show.
 */
import { isRecord, withQuery } from '$lib/core/service';
import { parseAnswer } from '$lib/core/service/answer';
import { apiFetch } from '$lib/core/service/transport';
import { contentTypeFor, DEFAULT_CONTENT_TYPE } from './content-types';
import { personalKey, prefixedKey } from './keys';
import { partCount, partRange, usesMultipart } from './parts';
import { ProgressMeter, UNKNOWN_PROGRESS, type UploadProgress } from './progress';
import { reportsProgress, SendFailure, sendBody, type SentAnswer, type UploadSource } from './send';

export type { UploadSource } from './send';
export type { UploadProgress } from './progress';

/** What the service answers for a stored file: the stored document and the key as stored. */
export interface StoredFile {
	documentId: string;
	key: string;
}

export interface UploadOptions {
	key: string;
	/** The file's reported type, else the one its extension names. */
	contentType?: string;
	projectId?: string | number;
	organisationId?: string | number;
	signal?: AbortSignal;
	onProgress?: (progress: UploadProgress) => void;
}

export const UPLOAD_CANCELLED = 'Upload cancelled';
export const STORAGE_PATH = '/api/files/storage';

function nonBlank(value: unknown): string | undefined {
	return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

/** The answer's `error`, else "Upload failed: {statusText}" (the status when there is no text). */
export function uploadErrorTextOf(status: number, statusText: string, body: string): string {
	const answer = parseAnswer(body);
	return nonBlank(answer?.error) ?? `Upload failed: ${statusText || status}`;
}

/** The text to show for a failed upload answer. Reads the body. */
export async function uploadErrorText(response: Response): Promise<string> {
	return uploadErrorTextOf(response.status, response.statusText, await response.text().catch(() => ''));
}

function isOk(status: number): boolean {
	return status >= 200 && status <= 299;
}

function storedFileFrom(text: string, requestedKey: string): StoredFile {
	const answer = parseAnswer(text);
	const id = answer?.documentId;
	if (!answer || (typeof id !== 'string' && typeof id !== 'number') || id === '') {
		throw new Error('Failed to parse response');
	}
	return { documentId: String(id), key: nonBlank(answer.key) ?? requestedKey };
}

function scope(options: UploadOptions): { projectId?: string; organisationId?: string } {
	const projectId = options.projectId === undefined ? undefined : String(options.projectId);
	const organisationId = options.organisationId === undefined ? undefined : String(options.organisationId);
	return { projectId, organisationId };
}

function sourceName(source: UploadSource): string {
	return source.name;
}

/** POSTs JSON through the service layer and reads the answer object (null when there is none). */
async function postJson(
	path: string,
	body: unknown,
	signal?: AbortSignal
): Promise<{ status: number; answer: Record<string, unknown> | null }> {
	const response = await apiFetch(path, { method: 'POST', body: JSON.stringify(body), signal });
	const text = await response.text();
	return { status: response.status, answer: parseAnswer(text) };
}

/** Runs a service step, turning a cancellation into "Upload cancelled" and any other failure into `text`. */
async function step<T>(signal: AbortSignal | undefined, text: (answer: unknown) => string, work: () => Promise<T>): Promise<T> {
	if (signal?.aborted) throw new Error(UPLOAD_CANCELLED);
	try {
		return await work();
	} catch (error) {
		if (signal?.aborted) throw new Error(UPLOAD_CANCELLED, { cause: error });
		throw new Error(text(error instanceof StepRefusal ? error.answer : null), { cause: error });
	}
}

class StepRefusal extends Error {
	constructor(readonly answer: unknown) {
		super('refused');
	}
}

async function uploadInOneRequest(source: UploadSource, options: UploadOptions, contentType: string): Promise<StoredFile> {
	const { key, signal, onProgress } = options;
	const path = withQuery(STORAGE_PATH, { key, contentType, ...scope(options) });
	const meter = new ProgressMeter(source.size);
	const follow = reportsProgress(source);
	onProgress?.(follow ? meter.update(0) : UNKNOWN_PROGRESS);
	let answer: SentAnswer;
	try {
		answer = await sendBody({
			method: 'POST',
			url: path,
			withSession: true,
			source,
			body: { kind: 'form', fileName: sourceName(source), contentType },
			signal,
			// The form around the file adds a few hundred bytes: scale the body's share to the file.
			onSent: follow
				? (loaded, total) => onProgress?.(meter.update(total > 0 ? Math.round((loaded / total) * source.size) : loaded))
				: undefined
		});
	} catch (error) {
		if (error instanceof SendFailure) {
			throw new Error(error.kind === 'cancelled' ? UPLOAD_CANCELLED : 'Network error during upload', { cause: error });
		}
		throw error;
	}
	if (isOk(answer.status)) {
		const stored = storedFileFrom(answer.text, key);
		onProgress?.(meter.update(source.size));
		return stored;
	}
	if (answer.status === 403) {
		throw new Error(nonBlank(parseAnswer(answer.text)?.error) ?? 'Storage limit exceeded');
	}
	throw new Error(uploadErrorTextOf(answer.status, answer.statusText, answer.text));
}

interface PresignedPart {
	partNumber: number;
	presignedUrl: string;
}

function presignedParts(answer: Record<string, unknown> | null, expected: number): { uploadId: string; parts: PresignedPart[] } | null {
	if (!answer) return null;
	const uploadId = answer.uploadId;
	const parts = answer.parts;
	if ((typeof uploadId !== 'string' && typeof uploadId !== 'number') || !Array.isArray(parts)) return null;
	const read: PresignedPart[] = [];
	for (const part of parts) {
		if (!isRecord(part) || !Number.isInteger(part.partNumber) || !nonBlank(part.presignedUrl)) return null;
		read.push({ partNumber: part.partNumber as number, presignedUrl: part.presignedUrl as string });
	}
	const numbers = new Set(read.map((part) => part.partNumber));
	if (read.length !== expected || numbers.size !== expected || [...numbers].some((n) => n < 1 || n > expected)) {
		return null;
	}
	return { uploadId: String(uploadId), parts: read };
}

async function uploadInParts(source: UploadSource, options: UploadOptions, contentType: string): Promise<StoredFile> {
	const { key, signal, onProgress } = options;
	const size = source.size;
	const count = partCount(size);
	const meter = new ProgressMeter(size);
	onProgress?.(meter.update(0));

	const started = await step(
		signal,
		(answer) => nonBlank(isRecord(answer) ? answer.error : undefined) ?? 'Failed to get multipart upload URLs',
		async () => {
			const { status, answer } = await postJson(
				'/api/files/presigned-multipart-url',
				{ key, contentType, fileSize: size, partCount: count, ...scope(options) },
				signal
			);
			const plan = isOk(status) ? presignedParts(answer, count) : null;
			if (!plan) throw new StepRefusal(answer);
			return plan;
		}
	);

	const etags: { partNumber: number; etag: string }[] = [];
	let finished = 0;
	for (const part of started.parts) {
		if (signal?.aborted) throw new Error(UPLOAD_CANCELLED);
		const range = partRange(size, part.partNumber);
		let answer: SentAnswer;
		try {
			answer = await sendBody({
				method: 'PUT',
				url: part.presignedUrl,
				withSession: false,
				source,
				body: { kind: 'range', start: range.start, end: range.end, contentType },
				signal,
				onSent: (loaded) => onProgress?.(meter.update(finished + Math.min(loaded, range.end - range.start)))
			});
		} catch (error) {
			if (error instanceof SendFailure) {
				throw new Error(error.kind === 'cancelled' ? UPLOAD_CANCELLED : `Part ${part.partNumber} network error`, {
					cause: error
				});
			}
			throw error;
		}
		if (answer.status !== 200 && answer.status !== 204) {
			throw new Error(`Part ${part.partNumber} upload failed: ${answer.status}`);
		}
		if (!nonBlank(answer.etag)) throw new Error('No ETag returned from part upload');
		etags.push({ partNumber: part.partNumber, etag: answer.etag as string });
		finished += range.end - range.start;
		onProgress?.(meter.update(finished));
	}

	return step(
		signal,
		() => 'Failed to complete multipart upload',
		async () => {
			const { status, answer } = await postJson(
				'/api/files/complete-multipart-upload',
				{
					uploadId: started.uploadId,
					key,
					parts: etags,
					...scope(options),
					fileName: sourceName(source),
					contentType,
					contentLength: size
				},
				signal
			);
			if (!isOk(status) || !answer) throw new StepRefusal(answer);
			return storedFileFrom(JSON.stringify(answer), key);
		}
	);
}

/**
 * Stores `source` under `options.key` and gives the service's answer: one request below 500 MiB,
 * multipart at or above. A File the page holds is read by the browser; a chosen file (desktop)
 * streams from disk through the host and never enters the page.
 */
export async function uploadWithProgress(source: UploadSource, options: UploadOptions): Promise<StoredFile> {
	if (options.signal?.aborted) throw new Error(UPLOAD_CANCELLED);
	const contentType = options.contentType || contentTypeFor(source.name, source.type);
	return usesMultipart(source.size)
		? uploadInParts(source, options, contentType)
		: uploadInOneRequest(source, options, contentType);
}

/** Stores `source` under "{prefix}{id}.{ext}" in one request; fails with "Upload failed: {status}". */
export async function simpleUpload(source: UploadSource, prefix: string, signal?: AbortSignal): Promise<StoredFile> {
	const key = prefixedKey(prefix, source.name);
	const contentType = contentTypeFor(source.name, source.type);
	let answer: SentAnswer;
	try {
		answer = await sendBody({
			method: 'POST',
			url: withQuery(STORAGE_PATH, { key, contentType }),
			withSession: true,
			source,
			body: { kind: 'form', fileName: source.name, contentType },
			signal
		});
	} catch (error) {
		if (error instanceof SendFailure && error.kind === 'cancelled') throw new Error(UPLOAD_CANCELLED, { cause: error });
		throw new Error('Upload failed: network error', { cause: error });
	}
	if (!isOk(answer.status)) throw new Error(`Upload failed: ${answer.status}`);
	return storedFileFrom(answer.text, key);
}

export interface PersonalUpload {
	key: string;
	contentType: string;
}

/**
 * Stores a personal document under "personal-documents/{userId}/{id}" (plus ".{ext}" when the name
 * has one) through a presigned address. The caller then records it with the service.
 */
export async function uploadPersonal(
	source: UploadSource,
	userId: string | number,
	options: { signal?: AbortSignal; onProgress?: (progress: UploadProgress) => void } = {}
): Promise<PersonalUpload> {
	const { signal, onProgress } = options;
	const key = personalKey(userId, source.name);
	const contentType = source.type || DEFAULT_CONTENT_TYPE;
	const url = await step(
		signal,
		(answer) => nonBlank(isRecord(answer) ? answer.error : undefined) ?? 'Failed to get upload URL',
		async () => {
			const { status, answer } = await postJson('/api/files/personal-presigned-url', { key, contentType }, signal);
			const address = isOk(status) ? nonBlank(answer?.url) : undefined;
			if (!address) throw new StepRefusal(answer);
			return address;
		}
	);
	const meter = new ProgressMeter(source.size);
	let answer: SentAnswer;
	try {
		answer = await sendBody({
			method: 'PUT',
			url,
			withSession: false,
			source,
			body: { kind: 'range', start: 0, end: source.size, contentType },
			signal,
			onSent: (loaded) => onProgress?.(meter.update(loaded))
		});
	} catch (error) {
		if (error instanceof SendFailure && error.kind === 'cancelled') throw new Error(UPLOAD_CANCELLED, { cause: error });
		throw new Error('Upload to storage failed', { cause: error });
	}
	if (!isOk(answer.status)) throw new Error('Upload to storage failed');
	return { key, contentType };
}

/** Deletes the stored bytes under `key`; fails with "Delete failed: {status}". */
export async function deleteStoredFile(key: string, signal?: AbortSignal): Promise<void> {
	const response = await apiFetch(withQuery(STORAGE_PATH, { key }), { method: 'DELETE', signal });
	await response.body?.cancel().catch(() => {});
	if (!isOk(response.status)) throw new Error(`Delete failed: ${response.status}`);
}
