import { afterEach, describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import { FakeHttpBridge, stubDesktop, stubMobile, stubWeb } from '$test/fake-host';
import { loadPage } from './load';

const permit = z.looseObject({ id: z.string() });
const permitsAnswer = z.looseObject({
	permits: z.array(permit).optional(),
	canCreate: z.boolean().optional(),
	projectName: z.string().optional()
});

const request = {
	path: '/api/permits/o1/p1',
	schema: permitsAnswer,
	defaults: { permits: [] as z.infer<typeof permit>[], canCreate: false, projectName: '' },
	lazy: ['permits'] as const
};

function serviceAnswers(answer: () => Promise<Response>) {
	stubMobile();
	const fetchSpy = vi.fn(answer);
	vi.stubGlobal('fetch', fetchSpy);
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	return fetchSpy;
}

const json = (body: unknown, status = 200) => async () => Response.json(body, { status });

afterEach(() => {
	vi.useRealTimers();
});

describe('loadPage', () => {
	const existing = { projectName: 'Tower A', user: { id: 'u1' } };
	const withDefaults = { permits: [], canCreate: false, projectName: 'Tower A', user: { id: 'u1' } };

	it.each([
		['a 500 answer', json({ success: true, permits: [{ id: 'x' }] }, 500), 500, 'status'],
		['success false', json({ success: false, error: 'nope' }), 200, 'refused'],
		['an answer that is not JSON', async () => new Response('<!doctype html>'), 200, 'unreadable'],
		['an answer of the wrong shape', json({ success: true, permits: 'many' }), 200, 'unreadable'],
		['a transport failure', async () => Promise.reject(new Error('Request cancelled')), 0, 'network']
	])('falls back to the existing data on %s', async (_case, answer, status, cause) => {
		serviceAnswers(answer);
		const result = await loadPage(existing, request);
		expect(result).toMatchObject({ ok: false, status, cause });
		expect(result.data).toEqual(withDefaults);
	});

	it('lays the service fields over the existing data, keeping what the answer lacks', async () => {
		const fetchSpy = serviceAnswers(
			json({ success: true, permits: [{ id: 'p-1' }], canCreate: true, extra: 'ignored' })
		);

		const { ok, data } = await loadPage(existing, request);

		expect(ok).toBe(true);
		expect(data.canCreate).toBe(true);
		expect(data.projectName).toBe('Tower A');
		expect(data.user).toEqual({ id: 'u1' });
		expect(data).not.toHaveProperty('extra');
		expect(data.permits).toBeInstanceOf(Promise);
		expect(await data.permits).toEqual([{ id: 'p-1' }]);
		expect(Number.isNaN(Date.parse(data.timestamp ?? ''))).toBe(false);

		const [url, init] = fetchSpy.mock.calls[0] as unknown as [string, RequestInit];
		expect(url).toBe('https://localhost:8443/api/permits/o1/p1');
		expect(init.method).toBe('GET');
		expect(init.headers).toEqual({ Accept: 'application/json' });
		expect(init.credentials).toBe('include');
	});

	it('reads fields nested in the answer when told where they are', async () => {
		serviceAnswers(json({ success: true, data: { canCreate: true } }));
		const { data } = await loadPage(null, {
			path: '/api/x',
			schema: z.looseObject({ data: z.looseObject({ canCreate: z.boolean() }) }),
			defaults: { canCreate: false },
			select: (answer) => answer.data
		});
		expect(data).toEqual({ canCreate: true });
	});

	it.each([
		['on the web', stubWeb, {}],
		['when the page already has the fields', stubMobile, { permits: [], canCreate: true, projectName: 'B' }]
	])('does not ask the service %s', async (_case, stub, pageData) => {
		const fetchSpy = vi.fn();
		vi.stubGlobal('fetch', fetchSpy);
		stub();
		expect((await loadPage(pageData, request)).ok).toBe(true);
		expect(fetchSpy).not.toHaveBeenCalled();
	});

	it('reads a refused answer to the end, so the bridge gets its connection back', async () => {
		const bridge = new FakeHttpBridge({ status: 404, chunks: [new TextEncoder().encode('{"success":false}')] });
		stubDesktop(bridge.invoke);
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		expect(await loadPage(existing, request)).toMatchObject({ ok: false, status: 404 });
		// One read for the chunk and one for the end of the body.
		expect(bridge.argsOf('http.fetch_read_body')).toHaveLength(2);
	});

	it('cancels the request in the host when the page gives up waiting', async () => {
		vi.useFakeTimers();
		const bridge = new FakeHttpBridge();
		bridge.held.add('http.fetch_send');
		stubDesktop(bridge.invoke);
		vi.spyOn(console, 'warn').mockImplementation(() => {});

		const loading = loadPage(existing, { ...request, timeoutMs: 15_000 });
		await vi.advanceTimersByTimeAsync(15_000);

		expect(await loading).toMatchObject({ ok: false, cause: 'timeout', data: withDefaults });
		expect(bridge.argsOf('http.fetch_cancel')).toEqual([{ rid: 7 }]);
	});

	it('stops when the caller aborts', async () => {
		const bridge = new FakeHttpBridge();
		bridge.held.add('http.fetch_send');
		stubDesktop(bridge.invoke);
		const controller = new AbortController();
		const loading = loadPage(existing, { ...request, signal: controller.signal });
		controller.abort();
		expect(await loading).toMatchObject({ ok: false, cause: 'cancelled' });
	});
});
