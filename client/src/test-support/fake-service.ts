/**
 * The service as the flows' tests meet it: the desktop host's bridge (FakeHttpBridge) answering
 * each request with the next of the given answers (the last one repeats), and the requests read
 * back as method, path and JSON body.
 */
import { vi } from 'vitest';
import { FakeHttpBridge, stubDesktop } from './fake-host';

export type FakeAnswer = { status: number; body: unknown } | 'unreachable';

export interface SentRequest {
	method: string;
	path: string;
	body: unknown;
}

const SERVICE = 'https://service.test';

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
				body: body === undefined || body === '' ? undefined : (JSON.parse(body) as unknown)
			});
			if (answer === 'unreachable') throw new Error('no network');
			current = new FakeHttpBridge({ status: answer.status, chunks: [new TextEncoder().encode(JSON.stringify(answer.body))] });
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
