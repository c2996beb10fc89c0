import { redirect } from '@sveltejs/kit';
import { describe, expect, it, vi } from 'vitest';
import { stubMobile, stubWeb } from '$lib/testing/fake-host';
import { loadPageData } from './load';

interface Permit {
	id: string;
}

const request = {
	path: '/api/permits/o1/p1',
	defaults: { permits: [] as Permit[], canCreate: false, projectName: '' },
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

describe('loadPageData', () => {
	const existing = { projectName: 'Tower A', user: { id: 'u1' } };
	const withDefaults = { permits: [], canCreate: false, projectName: 'Tower A', user: { id: 'u1' } };

	it.each([
		['a 500 answer', json({ success: true, permits: [{ id: 'x' }] }, 500)],
		['success false', json({ success: false, error: 'nope' })],
		['an answer that is not JSON', async () => new Response('<!doctype html>')],
		['a transport failure', async () => Promise.reject(new Error('Request cancelled'))]
	])('falls back to the existing data on %s', async (_case, answer) => {
		serviceAnswers(answer);
		expect(await loadPageData(existing, request)).toEqual(withDefaults);
	});

	it('lays the service fields over the existing data, keeping what the answer lacks', async () => {
		const fetchSpy = serviceAnswers(
			json({ success: true, permits: [{ id: 'p-1' }], canCreate: true, extra: 'ignored' })
		);

		const data = await loadPageData(existing, request);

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
		const data = await loadPageData(null, {
			path: '/api/x',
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
		await loadPageData(pageData, request);
		expect(fetchSpy).not.toHaveBeenCalled();
	});

	it.each([
		['a 404', undefined],
		['a 401 the page turns into a redirect', () => redirect(302, '/auth')]
	])('lets go of the body of %s, which would otherwise hold a bridge connection', async (_case, onNotOk) => {
		const answer = new Response('{"success":false}', { status: onNotOk ? 401 : 404 });
		serviceAnswers(async () => answer);
		await loadPageData(existing, { ...request, onNotOk }).catch(() => {});
		await vi.waitFor(() => expect(answer.bodyUsed || answer.body?.locked).toBe(true));
	});

	it('lets a redirect thrown for a non-ok answer through', async () => {
		serviceAnswers(json({ success: false }, 401));
		const toSignIn = () => {
			redirect(302, '/auth');
		};
		await expect(loadPageData(existing, { ...request, onNotOk: toSignIn })).rejects.toMatchObject({
			status: 302,
			location: '/auth'
		});
	});
});
