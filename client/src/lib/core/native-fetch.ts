/**
 * A `fetch` look-alike that sends the request through the desktop host's HTTP bridge, so service
 * requests carry the host's persistent session cookies and are checked against its URL scope.
 * Loaded lazily by the service-access layer the first time the desktop needs it.
 *
 * Two ways through the host, chosen per request:
 * - one round trip (when the host offers `streamPath`): a POST to the host's own scheme at
 *   `streamPath + ticket`, with the request described in the "Mavoli-Request" header and its body
 *   as bytes; the service's answer comes back as the response itself, streamed. Tickets are
 *   one-time ids collected ahead with `http.stream_tickets`.
 * - the commands `http.fetch`, `http.fetch_send`, `http.fetch_read_body`: for bodies larger than
 *   STREAM_BODY_LIMIT (bytes the page made itself, such as an export; files the user chose go by
 *   handle instead) and for hosts without the scheme path.
 */
import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke, listen } from './native';
import { desktopBridge } from './platform';

export const REQUEST_CANCELLED = 'Request cancelled';

/** Statuses whose answers never carry a body; `Response` refuses a body stream for them. */
const BODYLESS_STATUSES: ReadonlySet<number> = new Set([101, 103, 204, 205, 304]);

/** Final byte of every body chunk from the host: 1 once the body has ended, 0 otherwise. */
const BODY_ENDED = 1;

type HeaderPair = [string, string];

interface BridgeRequestStarted {
	rid: number;
}

interface BridgeResponseHead {
	status: number;
	statusText: string;
	url: string;
	headers: HeaderPair[];
	rid: number;
	bodyId: number;
}

function cancelledError(): Error {
	return new Error(REQUEST_CANCELLED);
}

/** Clean-up calls: the host may already have dropped the resource, so failures do not matter. */
function releaseQuietly(cmd: string, args: Record<string, unknown>): void {
	invoke(cmd, args).catch(() => {});
}

const cancelRequest = (rid: number) => releaseQuietly('http.fetch_cancel', { rid });
const cancelBody = (bodyId: number) => releaseQuietly('http.fetch_cancel_body', { bodyId });

/** Settles like `work`, except that it rejects with "Request cancelled" as soon as `signal` aborts. */
function untilAborted<T>(work: Promise<T>, signal: AbortSignal): Promise<T> {
	if (signal.aborted) return Promise.reject(cancelledError());
	return new Promise<T>((resolve, reject) => {
		const onAbort = () => reject(cancelledError());
		signal.addEventListener('abort', onAbort, { once: true });
		work.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
	});
}

/** A bridge step overtaken by an abort may still finish in the host; release what it produced. */
function whenLateResult<T>(work: Promise<T>, release: (value: T) => void): void {
	work.then(release, () => {});
}

/**
 * The header pairs sent to the host: the caller's own headers, plus those the request derives
 * itself (for example the multipart boundary of a form-data body) where the caller set none.
 */
function headerPairs(input: RequestInfo | URL, init: RequestInit | undefined, request: Request): HeaderPair[] {
	const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
	for (const [name, value] of request.headers) {
		if (!headers.has(name)) headers.set(name, value);
	}
	return [...headers];
}

function bodyStream(bodyId: number, signal: AbortSignal): ReadableStream<Uint8Array> {
	let finished = false;
	let onAbort = () => {};
	const finish = () => {
		finished = true;
		signal.removeEventListener('abort', onAbort);
	};

	return new ReadableStream<Uint8Array>({
		start(controller) {
			onAbort = () => {
				if (finished) return;
				finish();
				cancelBody(bodyId);
				controller.error(cancelledError());
			};
			if (signal.aborted) onAbort();
			else signal.addEventListener('abort', onAbort, { once: true });
		},
		async pull(controller) {
			let chunk: Uint8Array;
			try {
				chunk = base64ToBytes(await invoke<string>('http.fetch_read_body', { bodyId }));
			} catch (error) {
				if (finished) return;
				finish();
				controller.error(error);
				return;
			}
			// An abort while the read was in flight has already failed the stream.
			if (finished) return;
			if (chunk.length === 0) {
				finish();
				cancelBody(bodyId);
				controller.error(new Error('The host sent a body chunk without its end flag'));
				return;
			}
			const data = chunk.subarray(0, chunk.length - 1);
			if (data.length > 0) controller.enqueue(data);
			if (chunk[chunk.length - 1] === BODY_ENDED) {
				finish();
				controller.close();
			}
		},
		cancel() {
			if (finished) return;
			finish();
			cancelBody(bodyId);
		}
	});
}

function buildResponse(head: BridgeResponseHead, body: ReadableStream<Uint8Array> | null): Response {
	// `Response` only accepts 200-599; informational answers are represented with their own
	// status laid over a constructed one.
	const constructible = head.status >= 200 && head.status <= 599;
	const options = { status: constructible ? head.status : 200, headers: new Headers(head.headers) };
	let response: Response;
	try {
		response = new Response(body, { ...options, statusText: head.statusText });
	} catch {
		// A reason phrase the browser will not accept must not lose the answer itself.
		response = new Response(body, options);
	}
	if (!constructible) {
		Object.defineProperties(response, { status: { value: head.status }, ok: { value: false } });
	}
	Object.defineProperty(response, 'url', { value: head.url });
	return response;
}

/** Bodies sent through the commands larger than this go in pieces of this size. */
export const BODY_PIECE_BYTES = 1024 * 1024;

/** Request bodies up to this size travel with the one-round-trip request. */
export const STREAM_BODY_LIMIT = 1024 * 1024;
/** Header names of the scheme path, shared with the host. */
export const STREAM_REQUEST_HEADER = 'Mavoli-Request';
export const STREAM_ERROR_HEADER = 'Mavoli-Bridge-Error';
export const STREAM_URL_HEADER = 'Mavoli-Url';

const TICKET_BATCH = 16;
const TICKET_LOW_WATER = 4;
let tickets: string[] = [];
let ticketRefill: Promise<void> | null = null;

function refillTickets(): Promise<void> {
	ticketRefill ??= invoke<string[]>('http.stream_tickets', { count: TICKET_BATCH })
		.then((minted) => {
			tickets.push(...minted);
		})
		.finally(() => {
			ticketRefill = null;
		});
	return ticketRefill;
}

/** One unused ticket; the pool is topped up in the background before it runs dry. */
async function takeTicket(): Promise<string> {
	while (tickets.length === 0) await refillTickets();
	const ticket = tickets.pop() as string;
	if (tickets.length < TICKET_LOW_WATER) refillTickets().catch(() => {});
	return ticket;
}

/** Forgets the tickets held (the host drops them when the page goes; tests start afresh). */
export function forgetStreamTickets(): void {
	tickets = [];
	ticketRefill = null;
}

/**
 * A body the host reads from disk: a file the user chose (by handle), whole or the byte range
 * `bodyOffset` .. `bodyOffset + bodyLength` (one part of a multipart upload), or form parts with files.
 */
export type DiskBody =
	| { bodyFile: string; bodyOffset?: number; bodyLength?: number }
	| {
			multipart: Array<
				{ name: string; value: string } | { name: string; file: string; filename?: string; type?: string }
			>;
	  };

/** The host's event while a request body streams from disk: bytes written so far of `total`. */
export const UPLOAD_PROGRESS_EVENT = 'http-upload-progress';

export interface UploadProgressEvent {
	ticket: string;
	sent: number;
	total: number;
}

/** Bytes of the request body written so far, and the whole body's size (-1 when unknown). */
export type UploadProgressHandler = (sent: number, total: number) => void;

async function streamFetch(
	streamPath: string,
	request: Request,
	headers: HeaderPair[],
	body: Uint8Array<ArrayBuffer>,
	signal: AbortSignal,
	diskBody?: DiskBody,
	onUploadProgress?: UploadProgressHandler
): Promise<Response> {
	const ticket = await untilAborted(takeTicket(), signal);
	const description = {
		method: request.method,
		url: request.url,
		headers,
		...diskBody,
		...(onUploadProgress ? { reportProgress: true } : {})
	};
	// Before the head arrives the host is still waiting on the service; after it, aborting the
	// scheme fetch closes the body the host is feeding. Cancelling by ticket also stops a body
	// the host is still sending.
	const onAbort = () => releaseQuietly('http.stream_cancel', { ticket });
	signal.addEventListener('abort', onAbort, { once: true });
	const stopProgress = onUploadProgress
		? listen<UploadProgressEvent>(UPLOAD_PROGRESS_EVENT, (event) => {
				if (event?.ticket === ticket) onUploadProgress(Number(event.sent), Number(event.total));
			})
		: () => {};
	let answer: Response;
	try {
		answer = await fetch(streamPath + ticket, {
			method: 'POST',
			headers: { [STREAM_REQUEST_HEADER]: encodeURIComponent(JSON.stringify(description)) },
			// Bytes, never a Blob: the engine hands the host a Blob body in a way it cannot read.
			body: body.length > 0 ? body : undefined,
			signal
		});
	} catch (error) {
		if (signal.aborted) throw cancelledError();
		throw error;
	} finally {
		signal.removeEventListener('abort', onAbort);
		stopProgress();
	}
	const failure = answer.headers.get(STREAM_ERROR_HEADER);
	if (failure !== null) throw new Error(failure);
	const head: BridgeResponseHead = {
		status: answer.status,
		statusText: answer.statusText,
		url: answer.headers.get(STREAM_URL_HEADER) ?? request.url,
		headers: [...answer.headers].filter(([name]) => name.toLowerCase() !== STREAM_URL_HEADER.toLowerCase()),
		rid: 0,
		bodyId: 0
	};
	if (BODYLESS_STATUSES.has(head.status)) {
		answer.body?.cancel().catch(() => {});
		return buildResponse(head, null);
	}
	return buildResponse(head, answer.body);
}

export async function nativeFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
	const request = new Request(input, init);
	// The caller's own signal, not `request.signal`: a request's derived signal may stop
	// following the caller's once the Request object itself is no longer referenced.
	const signal =
		init?.signal ?? (input instanceof Request ? input.signal : new AbortController().signal);
	if (signal.aborted) throw cancelledError();

	const bodyBytes = new Uint8Array(await request.arrayBuffer());
	if (signal.aborted) throw cancelledError();
	const headers = headerPairs(input, init, request);
	const streamPath = desktopBridge()?.streamPath;
	if (streamPath && bodyBytes.length <= STREAM_BODY_LIMIT) {
		return streamFetch(streamPath, request, headers, bodyBytes, signal);
	}
	// A large body goes in pieces after the start, so no single call holds up the host's other
	// commands while it is taken in.
	const inPieces = bodyBytes.length > BODY_PIECE_BYTES;
	const start = invoke<BridgeRequestStarted>('http.fetch', {
		method: request.method,
		url: request.url,
		headers,
		body: bodyBytes.length > 0 && !inPieces ? bytesToBase64(bodyBytes) : null
	}).then(async (started) => {
		for (let offset = 0; inPieces && offset < bodyBytes.length; offset += BODY_PIECE_BYTES) {
			if (signal.aborted) break;
			const data = bytesToBase64(bodyBytes.subarray(offset, offset + BODY_PIECE_BYTES));
			await invoke('http.fetch_append_body', { rid: started.rid, data });
		}
		return started;
	});

	let started: BridgeRequestStarted;
	try {
		started = await untilAborted(start, signal);
	} catch (error) {
		if (signal.aborted) whenLateResult(start, (late) => cancelRequest(late.rid));
		throw error;
	}

	const send = invoke<BridgeResponseHead>('http.fetch_send', { rid: started.rid });
	let head: BridgeResponseHead;
	try {
		head = await untilAborted(send, signal);
	} catch (error) {
		if (signal.aborted) {
			cancelRequest(started.rid);
			whenLateResult(send, (late) => cancelBody(late.bodyId));
		}
		throw error;
	}

	if (BODYLESS_STATUSES.has(head.status)) {
		cancelBody(head.bodyId);
		return buildResponse(head, null);
	}
	return buildResponse(head, bodyStream(head.bodyId, signal));
}

/**
 * Sends a request whose body the host streams from disk (files the user chose, see
 * native-files.ts); the page holds none of the file's bytes. `init.body` is not used.
 */
export interface DiskRequestInit extends Omit<RequestInit, 'body'> {
	/** Called as the host writes the body (a few times a second at most). */
	onUploadProgress?: UploadProgressHandler;
}

export async function nativeFetchFromDisk(
	input: RequestInfo | URL,
	diskBody: DiskBody,
	init?: DiskRequestInit
): Promise<Response> {
	const request = new Request(input, { ...init, body: undefined });
	const signal = init?.signal ?? new AbortController().signal;
	if (signal.aborted) throw cancelledError();
	const headers = headerPairs(input, init, request);
	const streamPath = desktopBridge()?.streamPath;
	if (!streamPath) throw new Error('Uploading chosen files needs the desktop host');
	return streamFetch(streamPath, request, headers, new Uint8Array(), signal, diskBody, init?.onUploadProgress);
}
