import { describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import { FakeHttpBridge, stubDesktop } from '$test/fake-host';
import { call, withQuery } from './call';

const encode = (value: unknown) => new TextEncoder().encode(typeof value === 'string' ? value : JSON.stringify(value));

function desktopAnswering(status: number, body: unknown): FakeHttpBridge {
	const bridge = new FakeHttpBridge({ status, chunks: body === undefined ? [] : [encode(body)] });
	stubDesktop(bridge.invoke, 'https://svc.test');
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	return bridge;
}

const savedAnswer = z.looseObject({ project: z.object({ id: z.string(), name: z.string() }) });
const sentHeaders = (bridge: FakeHttpBridge) =>
	new Map((bridge.argsOf('http.fetch')[0]!.headers as [string, string][]).map(([name, value]) => [name.toLowerCase(), value]));
const sentBody = (bridge: FakeHttpBridge) => Buffer.from(String(bridge.argsOf('http.fetch')[0]!.body), 'base64').toString();

describe('call', () => {
	it('sends JSON labelled as JSON and returns the checked answer', async () => {
		const bridge = desktopAnswering(200, { success: true, project: { id: 'p1', name: 'Tower' } });

		const result = await call('/api/projects/p1', savedAnswer, {
			method: 'PUT',
			json: { name: 'Tower' },
			failure: 'Failed to save project'
		});

		expect(result).toEqual({
			ok: true,
			status: 200,
			value: { success: true, project: { id: 'p1', name: 'Tower' } }
		});
		const request = bridge.argsOf('http.fetch')[0]!;
		expect(request.method).toBe('PUT');
		expect(request.url).toBe('https://svc.test/api/projects/p1');
		expect(sentHeaders(bridge).get('content-type')).toBe('application/json');
		expect(sentHeaders(bridge).get('accept')).toBe('application/json');
		expect(sentBody(bridge)).toBe('{"name":"Tower"}');
	});

	it('sends form data without a content type of its own', async () => {
		const bridge = desktopAnswering(200, { success: true });
		const form = new FormData();
		form.append('type', 'logo');
		await call('/api/organisations/image', z.looseObject({}), { method: 'POST', form, failure: 'x' });
		expect(sentHeaders(bridge).get('content-type')).toMatch(/^multipart\/form-data; boundary=/);
	});

	it.each([
		['a refusal with its own text', 403, { success: false, error: 'Access denied' }, 'status', 'Access denied'],
		['too many requests', 429, { success: false, error: 'Too many attempts. Try again in a minute.' }, 'status', 'Too many attempts. Try again in a minute.'],
		['success false with a message only', 200, { success: false, message: 'Name taken' }, 'refused', 'Name taken'],
		['an error page', 502, '<html>Bad gateway</html>', 'status', 'Failed to save project'],
		['an empty 200', 200, undefined, 'unreadable', 'Failed to save project'],
		['success without the promised record', 200, { success: true, project: { id: 'p1' } }, 'unreadable', 'Failed to save project']
	])('%s fails with the right text', async (_case, status, body, cause, error) => {
		desktopAnswering(status, body);
		const result = await call('/api/projects/p1', savedAnswer, { method: 'PUT', json: {}, failure: 'Failed to save project' });
		expect(result).toMatchObject({ ok: false, status, cause, error });
	});

	it('hands the per-field messages of a refused form on', async () => {
		desktopAnswering(400, { success: false, error: 'Check the form', form: { errors: { email: ['Already registered'] } } });
		const result = await call('/api/auth/signup', z.looseObject({}), { method: 'POST', json: {}, failure: 'x' });
		expect(result).toMatchObject({ ok: false, error: 'Check the form', fieldErrors: { email: 'Already registered' } });
	});

	it('turns a refused host request into a network failure instead of a throw', async () => {
		stubDesktop(async () => {
			throw new Error('URL not allowed');
		});
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const result = await call('/api/layout', z.looseObject({}), { failure: 'Could not load' });
		expect(result).toMatchObject({ ok: false, status: 0, cause: 'network', error: 'Could not load' });
	});
});

describe('withQuery', () => {
	it.each([
		['/api/search', { q: 'tower', page: 2, all: true }, '/api/search?q=tower&page=2&all=true'],
		['/api/search', { q: '', type: null, after: undefined }, '/api/search'],
		['/api/x?a=1', { b: 'c d' }, '/api/x?a=1&b=c+d'],
		['/api/x', { q: 'a&b=c' }, '/api/x?q=a%26b%3Dc']
	])('%s with %j', (path, fields, expected) => {
		expect(withQuery(path, fields)).toBe(expected);
	});
});
