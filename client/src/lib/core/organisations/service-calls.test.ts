import { describe, expect, it, vi } from 'vitest';
import { stubMobile } from '$lib/testing/fake-host';
import { errorText, getJson, sendForm, sendJson, withQuery } from './service-calls';

function serviceAnswers(answer: () => Promise<Response>) {
	stubMobile();
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	const fetchSpy = vi.fn(answer);
	vi.stubGlobal('fetch', fetchSpy);
	return fetchSpy;
}

describe('service calls', () => {
	it.each([
		['a 2xx answer with success true', async () => Response.json({ success: true, id: 'x' }), true, 200],
		['a 2xx answer with success false', async () => Response.json({ success: false, error: 'No' }), false, 200],
		['a 409 answer', async () => Response.json({ success: true }, { status: 409 }), false, 409],
		['a transport failure', async () => Promise.reject(new Error('Request cancelled')), false, 0]
	])('count only %s as success', async (_case, answer, ok, status) => {
		serviceAnswers(answer);
		expect(await getJson('/api/x')).toMatchObject({ ok, status });
	});

	it.each([
		['an answer that is not JSON', async () => new Response('Bad gateway', { status: 502 }), 502, null],
		['a refusal', async () => Response.json({ success: false, error: 'No' }, { status: 403 }), 403, { success: false, error: 'No' }]
	])('hands on the answer object of %s', async (_case, answer, status, body) => {
		serviceAnswers(answer);
		expect(await sendJson('POST', '/api/x', {})).toEqual({ ok: false, status, answer: body });
	});

	it('sends JSON bodies as JSON and form data without a content type', async () => {
		const spy = serviceAnswers(async () => Response.json({ success: true }));
		await sendJson('PATCH', '/api/organisations/o1', { discipline: 'Builder' });
		const form = new FormData();
		await sendForm('/api/organisations/image', form);
		const [, jsonInit] = spy.mock.calls[0] as unknown as [string, RequestInit];
		const [, formInit] = spy.mock.calls[1] as unknown as [string, RequestInit];
		expect(jsonInit).toMatchObject({ method: 'PATCH', body: '{"discipline":"Builder"}' });
		expect(jsonInit.headers).toMatchObject({ 'Content-Type': 'application/json' });
		expect(formInit.body).toBe(form);
		expect(formInit.headers).not.toHaveProperty('Content-Type');
	});
});

describe('helpers', () => {
	it.each([
		[{ a: 'x y', b: '', c: null, d: undefined }, '/p?a=x+y'],
		[{}, '/p']
	])('withQuery %j', (fields, expected) => {
		expect(withQuery('/p', fields)).toBe(expected);
	});

	it.each([
		[{ error: 'E', message: 'M' }, 'E'],
		[{ error: ' ', message: 'M' }, 'M'],
		[{}, 'fallback'],
		[null, 'fallback']
	])('errorText %j', (answer, expected) => {
		expect(errorText(answer, 'fallback')).toBe(expected);
	});
});
