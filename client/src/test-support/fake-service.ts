/**
 * The service as the flows' tests meet it: the desktop host's bridge (FakeHttpBridge) answering
 * each request with the next of the given answers (the last one repeats, headers optional), and
 * the requests read back as method, path and body (JSON as a value, anything else as text).
 */
import { vi } from 'vitest';
import { FakeHttpBridge, stubDesktop } from './fake-host';

export type FakeAnswer = { status: number; body: unknown; headers?: [string, string][] } | 'unreachable';

export interface SentRequest {
	method: string;
	path: string;
	body: unknown;
}

const SERVICE = 'https://service.test';

/** JSON bodies as values; anything else (form data, file bytes) as its text. */
function readBody(text: string): unknown {
	try {
		return JSON.parse(text) as unknown;
	} catch {
		return text;
	}
}

export function fakeService(...answers: FakeAnswer[]) {
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	const sent: SentRequest[] = [];
	// Each request gets its own answer by its request id, so requests sent at once are told apart.
	const bridges = new Map<number, FakeHttpBridge>();
	let current = new FakeHttpBridge();
	stubDesktop(async (cmd, args) => {
		if (cmd === 'http.fetch') {
			const answer = answers[Math.min(sent.length, answers.length - 1)] ?? { status: 200, body: { success: true } };
			const body = args.body === undefined || args.body === null ? undefined : Buffer.from(String(args.body), 'base64').toString();
			sent.push({
				method: String(args.method),
				path: String(args.url).replace(SERVICE, ''),
				body: body === undefined || body === '' ? undefined : readBody(body)
			});
			if (answer === 'unreachable') throw new Error('no network');
			current = new FakeHttpBridge({
				status: answer.status,
				headers: answer.headers,
				chunks: [new TextEncoder().encode(JSON.stringify(answer.body))]
			});
			const id = 1000 + sent.length;
			bridges.set(id, current);
			await current.invoke(cmd, args);
			return { rid: id };
		}
		const id = Number(args.rid ?? args.bodyId);
		const bridge = bridges.get(id) ?? current;
		const result = await bridge.invoke(cmd, args);
		return cmd === 'http.fetch_send' && bridges.has(id) ? { ...(result as object), rid: id, bodyId: id } : result;
	}, SERVICE);
	return { sent };
}
