/**
 * Test doubles for the three settings the interface runs in. They replace the global `window`
 * (Vitest restores it after each test), so the code under test sees exactly one setting.
 */
import { vi } from 'vitest';

export type InvokeHandler = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

/** Makes the page look like it runs inside the desktop host; returns the fake window. */
export function stubDesktop(
	invoke: InvokeHandler,
	serviceUrl = 'https://service.test'
): Window & EventTarget {
	const fakeWindow = Object.assign(new EventTarget(), {
		__MAVOLI__: { platform: 'desktop' as const, serviceUrl, invoke }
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
			case 'http.fetch_cancel':
			case 'http.fetch_cancel_body':
				return null;
			default:
				throw new Error(`command ${cmd} not allowed`);
		}
	};
}
