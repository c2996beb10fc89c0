/**
 * A `fetch` look-alike that sends the request through the desktop host's HTTP bridge, so service
 * requests carry the host's persistent session cookies and are checked against its URL scope.
 * Loaded lazily by the service-access layer the first time the desktop needs it.
 */
import { base64ToBytes, bytesToBase64 } from './base64';
import { invoke } from './native';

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

export async function nativeFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
	const request = new Request(input, init);
	// The caller's own signal, not `request.signal`: a request's derived signal may stop
	// following the caller's once the Request object itself is no longer referenced.
	const signal =
		init?.signal ?? (input instanceof Request ? input.signal : new AbortController().signal);
	if (signal.aborted) throw cancelledError();

	const bodyBytes = new Uint8Array(await request.arrayBuffer());
	if (signal.aborted) throw cancelledError();
	const start = invoke<BridgeRequestStarted>('http.fetch', {
		method: request.method,
		url: request.url,
		headers: headerPairs(input, init, request),
		body: bodyBytes.length > 0 ? bytesToBase64(bodyBytes) : null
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
