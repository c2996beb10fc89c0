/**
 * Sends one upload request body, wherever the bytes are: a file the desktop host holds (streamed
 * from disk by the host, with the host's progress reports), bytes the page holds inside the desktop
 * (through the service layer), or bytes in a browser (a request with upload progress).
 */
import { handleFor, isChosenFile, uploadFile, uploadMultipart, type ChosenFile } from '$lib/core/native-files';
import { isDesktop } from '$lib/core/platform';
import { apiFetch, resolveApiUrl } from '$lib/core/service/transport';

/** What an upload reads its bytes from: a browser file, or a file the desktop host holds. */
export type UploadSource = File | ChosenFile;

export interface SentAnswer {
	status: number;
	statusText: string;
	etag: string | null;
	text: string;
}

/** Why no answer came: the caller cancelled, or the request never got through. */
export class SendFailure extends Error {
	constructor(
		readonly kind: 'cancelled' | 'network',
		cause?: unknown
	) {
		super(kind === 'cancelled' ? 'cancelled' : 'network failure', { cause });
	}
}

export type SentBody =
	/** A multipart form whose one field `file` holds the whole source. */
	| { kind: 'form'; fileName: string; contentType: string }
	/** The source's bytes `start` .. `end` as the whole body. */
	| { kind: 'range'; start: number; end: number; contentType: string };

export interface SendRequest {
	method: 'POST' | 'PUT';
	/** A service path (sent with the session) or a presigned storage address (sent without). */
	url: string;
	withSession: boolean;
	source: UploadSource;
	body: SentBody;
	signal?: AbortSignal;
	/** Bytes of the body sent so far and its size; not called when the amount cannot be known. */
	onSent?: (loaded: number, total: number) => void;
}

/** Whether the progress of `source` can be followed as its bytes go out. */
export function reportsProgress(source: UploadSource): boolean {
	return !isDesktop() || chosenHandleOf(source) !== undefined;
}

/** Inside the desktop, a browser File the host also knows (from its chooser or a drop) goes by handle. */
function chosenHandleOf(source: UploadSource): ChosenFile | undefined {
	if (isChosenFile(source)) return source;
	return isDesktop() ? handleFor(source) : undefined;
}

/** The bytes to send, cut from the file on demand: a multi-gigabyte file is never read whole. */
function blobOf(source: File, body: SentBody): Blob {
	// A File is sent as it is; anything shaped like one (a file-like wrapper) through its slice.
	if (body.kind === 'form') return source instanceof Blob ? source : (source as Blob).slice(0, (source as Blob).size);
	return source.slice(body.start, body.end);
}

async function answerOf(response: Response): Promise<SentAnswer> {
	return {
		status: response.status,
		statusText: response.statusText,
		etag: response.headers.get('ETag'),
		text: await response.text()
	};
}

function failed(error: unknown, signal: AbortSignal | undefined): SendFailure {
	if (error instanceof SendFailure) return error;
	return new SendFailure(signal?.aborted ? 'cancelled' : 'network', error);
}

async function sendFromHost(request: SendRequest, file: ChosenFile): Promise<SentAnswer> {
	const { body, signal, onSent } = request;
	const url = resolveApiUrl(request.url);
	const response =
		body.kind === 'form'
			? await uploadMultipart(url, [{ name: 'file', file, filename: body.fileName, type: body.contentType }], {
					method: request.method,
					signal,
					onProgress: onSent
				})
			: await uploadFile(url, file, {
					method: request.method,
					headers: { 'Content-Type': body.contentType },
					signal,
					range: { offset: body.start, length: body.end - body.start },
					onProgress: onSent
				});
	return answerOf(response);
}

async function sendThroughService(request: SendRequest, source: File): Promise<SentAnswer> {
	const { body } = request;
	let sent: BodyInit;
	const headers: Record<string, string> = {};
	if (body.kind === 'form') {
		const form = new FormData();
		form.append('file', blobOf(source, body), body.fileName);
		sent = form;
	} else {
		sent = blobOf(source, body);
		headers['Content-Type'] = body.contentType;
	}
	const response = await apiFetch(request.url, {
		method: request.method,
		body: sent,
		headers,
		signal: request.signal,
		credentials: request.withSession ? 'include' : 'omit'
	});
	const answer = await answerOf(response);
	const total = body.kind === 'form' ? source.size : body.end - body.start;
	request.onSent?.(total, total);
	return answer;
}

function sendFromBrowser(request: SendRequest, source: File): Promise<SentAnswer> {
	const { body, signal } = request;
	return new Promise((resolve, reject) => {
		if (signal?.aborted) return reject(new SendFailure('cancelled'));
		const xhr = new XMLHttpRequest();
		xhr.open(request.method, resolveApiUrl(request.url));
		xhr.withCredentials = request.withSession;
		const onAbort = () => xhr.abort();
		signal?.addEventListener('abort', onAbort, { once: true });
		const done = () => signal?.removeEventListener('abort', onAbort);
		xhr.upload.onprogress = (event) => {
			if (event.lengthComputable) request.onSent?.(event.loaded, event.total);
		};
		xhr.onload = () => {
			done();
			resolve({
				status: xhr.status,
				statusText: xhr.statusText,
				etag: xhr.getResponseHeader('ETag'),
				text: xhr.responseText
			});
		};
		xhr.onerror = () => {
			done();
			reject(new SendFailure(signal?.aborted ? 'cancelled' : 'network'));
		};
		xhr.onabort = () => {
			done();
			reject(new SendFailure('cancelled'));
		};
		if (body.kind === 'form') {
			const form = new FormData();
			form.append('file', blobOf(source, body), body.fileName);
			xhr.send(form);
		} else {
			xhr.setRequestHeader('Content-Type', body.contentType);
			xhr.send(blobOf(source, body));
		}
	});
}

/** Sends the body and gives the answer; throws SendFailure when no answer came. */
export async function sendBody(request: SendRequest): Promise<SentAnswer> {
	if (request.signal?.aborted) throw new SendFailure('cancelled');
	const chosen = chosenHandleOf(request.source);
	if (!chosen && isChosenFile(request.source)) throw new Error('A chosen file can only be sent by the desktop host');
	try {
		if (chosen) return await sendFromHost(request, chosen);
		// Only browser files are left here.
		const file = request.source as File;
		if (isDesktop()) return await sendThroughService(request, file);
		return await sendFromBrowser(request, file);
	} catch (error) {
		throw failed(error, request.signal);
	}
}
