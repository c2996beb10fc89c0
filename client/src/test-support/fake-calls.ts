/**
 * The service as flows that send several requests at once meet it: `call` answering each request
 * with the next of the given answers (the last one repeats), in the order the requests were made,
 * with the same reading of answers as the real one (a 2xx status and `success: true`, else the
 * service's `error`, else its `message`, else the call's fixed text).
 *
 *     const service = vi.hoisted(() => ({ answers: [] as FakeCallAnswer[] }));
 *     vi.mock('$lib/core/service', async (original) => ({
 *       ...(await original()), call: (await import('$test/fake-calls')).fakeCall(service)
 *     }));
 */
import { withQuery, type CallOptions, type ServiceResult } from '$lib/core/service/call';

export type FakeCallAnswer = { status: number; body: Record<string, unknown> } | 'unreachable';

export interface FakeCalls {
	answers: FakeCallAnswer[];
	sent: { method: string; path: string; body: unknown }[];
}

export function fakeCalls(...answers: FakeCallAnswer[]): FakeCalls {
	return { answers, sent: [] };
}

function text(value: unknown): string | undefined {
	return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

export function fakeCall(service: FakeCalls) {
	return async (path: string, schema: { safeParse(value: unknown): { success: boolean; data?: unknown } }, options: CallOptions): Promise<ServiceResult<unknown>> => {
		const answer = service.answers[Math.min(service.sent.length, service.answers.length - 1)] ?? { status: 200, body: { success: true } };
		service.sent.push({ method: options.method ?? 'GET', path: withQuery(path, options.query), body: options.json });
		await Promise.resolve();
		const failure = (status: number, cause: 'network' | 'status' | 'refused' | 'unreadable', body: Record<string, unknown> | null) => ({
			ok: false as const,
			status,
			cause,
			error: (body && (text(body.error) ?? text(body.message))) ?? options.failure,
			fieldErrors: {},
			answer: body
		});
		if (answer === 'unreachable') return failure(0, 'network', null);
		if (answer.status < 200 || answer.status > 299) return failure(answer.status, 'status', answer.body);
		if (answer.body.success !== true) return failure(answer.status, 'refused', answer.body);
		const parsed = schema.safeParse(answer.body);
		if (!parsed.success) return failure(answer.status, 'unreadable', null);
		return { ok: true, status: answer.status, value: parsed.data };
	};
}
