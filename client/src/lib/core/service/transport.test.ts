import { describe, expect, it, vi } from 'vitest';
import { FakeHttpBridge, stubDesktop, stubMobile, stubWeb } from '$test/fake-host';
import { apiFetch, downloadFile, getApiBaseUrl, resolveApiUrl } from './transport';

const never = async () => new Promise<never>(() => {});

describe('service URLs', () => {
	it.each([
		['desktop with a trailing slash', () => stubDesktop(never, 'https://svc.test/'), 'https://svc.test'],
		['desktop', () => stubDesktop(never, 'https://svc.test:9443'), 'https://svc.test:9443'],
		['mobile (build-time default)', stubMobile, 'https://localhost:8443'],
		['web', stubWeb, '']
	])('base URL on %s', (_setting, stub, expected) => {
		stub();
		expect(getApiBaseUrl()).toBe(expected);
	});

	it.each([
		['/api/layout', 'https://svc.test/api/layout'],
		['api/layout', 'https://svc.testapi/layout'],
		['https://elsewhere.test/x', 'https://elsewhere.test/x'],
		['http://elsewhere.test/x', 'http://elsewhere.test/x'],
		['blob:app://localhost/0c1d', 'blob:app://localhost/0c1d'],
		['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA']
	])('resolves %s on desktop', (input, expected) => {
		stubDesktop(never, 'https://svc.test/');
		expect(resolveApiUrl(input)).toBe(expected);
	});

	it.each(['blob:https://site.test/1', 'data:text/plain,hi'])('leaves %s alone on the web', (url) => {
		stubWeb();
		expect(resolveApiUrl(url)).toBe(url);
		expect(resolveApiUrl('/api/x')).toBe('/api/x');
	});
});

describe('apiFetch', () => {
	function captureBrowserFetch() {
		const fetchSpy = vi.fn(async (_url: RequestInfo | URL, _init?: RequestInit) => new Response('{}'));
		vi.stubGlobal('fetch', fetchSpy);
		stubMobile();
		return fetchSpy;
	}

	const form = new FormData();
	it.each([
		['a GET gets no content type', { headers: { Accept: 'application/json' } }, 'GET', { Accept: 'application/json' }],
		['a POST gets JSON before the caller headers', { method: 'POST', body: '{}', headers: { 'X-A': '1' } }, 'POST', { 'Content-Type': 'application/json', 'X-A': '1' }],
		['a lower-case method is sent upper-case', { method: 'patch', body: '{}' }, 'PATCH', { 'Content-Type': 'application/json' }],
		['form data is left to the transport', { method: 'POST', body: form }, 'POST', {}],
		['the caller content type wins', { method: 'PUT', body: 'x', headers: { 'Content-Type': 'text/csv' } }, 'PUT', { 'Content-Type': 'text/csv' }],
		['the caller content type wins in any letter case', { method: 'PUT', body: 'x', headers: { 'content-type': 'text/csv' } }, 'PUT', { 'content-type': 'text/csv' }]
	])('%s', async (_case, init, method, headers) => {
		const fetchSpy = captureBrowserFetch();
		await apiFetch('/api/items', init);
		const [url, sent] = fetchSpy.mock.calls[0]!;
		expect(url).toBe('https://localhost:8443/api/items');
		expect(sent?.method).toBe(method);
		expect(sent?.headers).toEqual(headers);
		expect(sent?.credentials).toBe('include');
	});

	it('lets the caller override the credentials mode', async () => {
		const fetchSpy = captureBrowserFetch();
		await apiFetch('/api/public', { credentials: 'omit' });
		expect(fetchSpy.mock.calls[0]?.[1]?.credentials).toBe('omit');
	});

	it('returns failure answers as they are', async () => {
		vi.stubGlobal('fetch', async () => new Response('{"success":false}', { status: 409 }));
		stubMobile();
		const response = await apiFetch('/api/organisations', { method: 'POST', body: '{}' });
		expect(response.status).toBe(409);
	});

	it('goes through the host bridge on desktop, never the page fetch', async () => {
		const pageFetch = vi.fn();
		vi.stubGlobal('fetch', pageFetch);
		const bridge = new FakeHttpBridge({ chunks: [new TextEncoder().encode('{"success":true}')] });
		stubDesktop(bridge.invoke, 'https://svc.test/');

		const [first, second] = await Promise.all([apiFetch('/api/a'), apiFetch('/api/b')]);

		expect(await first.json()).toEqual({ success: true });
		expect(second.ok).toBe(true);
		expect(bridge.argsOf('http.fetch').map((args) => args.url)).toEqual([
			'https://svc.test/api/a',
			'https://svc.test/api/b'
		]);
		expect(pageFetch).not.toHaveBeenCalled();
	});
});

describe('downloadFile', () => {
	it('fails with the status on native settings when the answer is not ok', async () => {
		vi.stubGlobal('fetch', async () => new Response('', { status: 404 }));
		stubMobile();
		await expect(downloadFile('/api/files/1', 'a.pdf')).rejects.toThrow('Download failed: 404');
	});
});
