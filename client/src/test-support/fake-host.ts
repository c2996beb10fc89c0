/**
 * Test doubles for the three settings the interface runs in. They replace the global `window`
 * (Vitest restores it after each test), so the code under test sees exactly one setting.
 */
import { vi } from 'vitest';

export type InvokeHandler = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** Makes the page look like it runs inside the desktop host; returns the fake window. */
export function stubDesktop(
	invoke: InvokeHandler,
	serviceUrl = 'https://service.test',
	streamPath?: string
): Window & EventTarget {
	const fakeWindow = Object.assign(new EventTarget(), {
		__MAVOLI__: { platform: 'desktop' as const, serviceUrl, invoke, streamPath }
	});
	vi.stubGlobal('window', fakeWindow);
	return fakeWindow as unknown as Window & EventTarget;
}

export function stubMobile(): void {
	vi.stubGlobal('window', Object.assign(new EventTarget(), { Capacitor: { isNativePlatform: () => true } }));
}

export function stubWeb(): void {
	vi.stubGlobal('window', new EventTarget());
}

interface RecordedCall {
	cmd: string;
	args: Record<string, unknown>;
}

export interface FakeHttpAnswer {
	status?: number;
	statusText?: string;
	url?: string;
	headers?: [string, string][];
	/** Body chunks in the order the host hands them out; an empty final chunk ends the body. */
	chunks?: Uint8Array[];
}

function encodeChunk(data: Uint8Array, flag: number): string {
	return Buffer.concat([data, Uint8Array.of(flag)]).toString('base64');
}

/**
 * The host's HTTP bridge as the page sees it: one request id, one body id, and body chunks made
 * of the data bytes followed by the end flag. Commands listed in `held` never answer, like a host
 * still waiting on the network.
 */
export class FakeHttpBridge {
	readonly calls: RecordedCall[] = [];
	readonly held = new Set<string>();
	readonly #answer: FakeHttpAnswer;
	readonly #chunks: Uint8Array[];

	constructor(answer: FakeHttpAnswer = {}) {
		this.#answer = answer;
		this.#chunks = [...(answer.chunks ?? [])];
	}

	argsOf(cmd: string): Record<string, unknown>[] {
		return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
	}

	readonly invoke: InvokeHandler = async (cmd, args) => {
		this.calls.push({ cmd, args });
		if (this.held.has(cmd)) return new Promise(() => {});
		switch (cmd) {
			case 'http.fetch':
				return { rid: 7 };
			case 'http.fetch_send':
				return {
					status: this.#answer.status ?? 200,
					statusText: this.#answer.statusText ?? 'OK',
					url: this.#answer.url ?? 'https://service.test/final',
					headers: this.#answer.headers ?? [],
					rid: 7,
					bodyId: 9
				};
			case 'http.fetch_read_body': {
				const next = this.#chunks.shift();
				return next ? encodeChunk(next, 0) : encodeChunk(new Uint8Array(), 1);
			}
			case 'http.fetch_append_body':
				return { bytes: 0 };
			case 'http.fetch_cancel':
			case 'http.fetch_cancel_body':
				return null;
			default:
				throw new Error(`command ${cmd} not allowed`);
		}
	};
}

export const FAKE_STREAM_PATH = '/__bridge/fetch/';

export interface FakeStreamRequest {
	ticket: string;
	method: string;
	url: string;
	headers: [string, string][];
	body: Uint8Array | null;
	/** Bodies the host would stream from disk. */
	bodyFile?: string;
	multipart?: Record<string, unknown>[];
}

/** A file as the fake host holds it: what the page is told, and its bytes for slices. */
export interface FakeChosenFile {
	handle: string;
	name: string;
	size: number;
	type: string;
	bytes: Uint8Array;
}

/**
 * The host's one-round-trip path as the page sees it: `http.stream_tickets` hands out one-time
 * tickets, and a POST to the stream path with an unused ticket is answered with whatever
 * `respond` gives for the described request (the host adds the final URL header). A used or
 * unknown ticket gets the host's refusal: status 502 with the error header. While `held`, answers
 * wait until the page aborts.
 */
export class FakeStreamHost {
	readonly calls: RecordedCall[] = [];
	readonly requests: FakeStreamRequest[] = [];
	held = false;
	/** What files.choose hands out next (and slices read from). */
	chosen: FakeChosenFile[] = [];
	readonly #unused = new Set<string>();
	#minted = 0;
	readonly #respond: (request: FakeStreamRequest) => Response;

	constructor(respond: (request: FakeStreamRequest) => Response = () => new Response('{}')) {
		this.#respond = respond;
	}

	argsOf(cmd: string): Record<string, unknown>[] {
		return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
	}

	/** Installs the fake as the desktop host and as the page's `fetch`. */
	install(): this {
		stubDesktop(this.invoke, 'https://service.test', FAKE_STREAM_PATH);
		vi.stubGlobal('fetch', this.fetch);
		return this;
	}

	readonly invoke: InvokeHandler = async (cmd, args) => {
		this.calls.push({ cmd, args });
		switch (cmd) {
			case 'http.stream_tickets':
				return Array.from({ length: Number(args.count) }, () => {
					const ticket = `t${++this.#minted}`;
					this.#unused.add(ticket);
					return ticket;
				});
			case 'http.stream_cancel':
			case 'files.release':
				return null;
			case 'files.choose':
				return this.chosen.map(({ bytes: _bytes, ...file }) => file);
			case 'files.slice': {
				const file = this.chosen.find((candidate) => candidate.handle === args.handle);
				if (!file) throw new Error('unknown file handle');
				const start = Number(args.offset);
				return Buffer.from(file.bytes.subarray(start, start + Number(args.length))).toString('base64');
			}
			case 'http.download':
				return { name: String(args.name ?? 'download'), size: 3 };
			default:
				throw new Error(`command ${cmd} not allowed`);
		}
	};

	readonly fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
		const path = String(input);
		const ticket = path.startsWith(FAKE_STREAM_PATH) ? path.slice(FAKE_STREAM_PATH.length) : '';
		if (init?.method !== 'POST' || !this.#unused.delete(ticket)) {
			return new Response(null, { status: 502, headers: { 'Mavoli-Bridge-Error': 'unknown or used ticket' } });
		}
		const header = new Headers(init.headers).get('Mavoli-Request') ?? '{}';
		const described = JSON.parse(decodeURIComponent(header));
		const body = init.body ? new Uint8Array(init.body as Uint8Array) : null;
		const request: FakeStreamRequest = { ticket, ...described, body };
		this.requests.push(request);
		if (this.held) {
			return new Promise((_resolve, reject) => {
				init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
			});
		}
		const answer = this.#respond(request);
		const headers = new Headers(answer.headers);
		headers.set('Mavoli-Url', `${request.url}#final`);
		return new Response(answer.body, { status: answer.status, statusText: answer.statusText, headers });
	};
}
