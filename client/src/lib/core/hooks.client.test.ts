import { describe, expect, it, vi } from 'vitest';
import { stubDesktop, stubWeb } from '$test/fake-host';
import { errorLogLine, handleError, interceptRouterDataRequests, LOCAL_ROUTER_ANSWER, startOnDashboard } from './hooks.client';

describe('router data requests on native settings', () => {
	function interceptedFetch() {
		const passThrough = vi.fn(async () => new Response('from the network'));
		const target = { fetch: passThrough as typeof fetch };
		interceptRouterDataRequests(target);
		return { target, passThrough };
	}

	it.each([
		'/projects/__data.json',
		'app://localhost/projects/12/__data.json?x-sveltekit-invalidated=01',
		new URL('https://svc.test/__data.json')
	])('answers %s locally', async (input) => {
		vi.spyOn(console, 'log').mockImplementation(() => {});
		const { target, passThrough } = interceptedFetch();
		const response = await target.fetch(input);
		expect(response.status).toBe(200);
		expect(response.headers.get('content-type')).toBe('application/json');
		expect(await response.json()).toEqual(LOCAL_ROUTER_ANSWER);
		expect(passThrough).not.toHaveBeenCalled();
	});

	it.each(['/projects/__data.jsonx', '/api/__data.json.bak', '/api/layout'])(
		'sends %s normally',
		async (url) => {
			const { target, passThrough } = interceptedFetch();
			expect(await (await target.fetch(url)).text()).toBe('from the network');
			expect(passThrough).toHaveBeenCalledTimes(1);
		}
	);
});

describe('handleError', () => {
	type Setting = 'desktop' | 'web';
	const stubSetting = (setting: Setting) =>
		setting === 'desktop' ? stubDesktop(async () => null) : stubWeb();

	function report(setting: Setting, error: unknown, message: string, routeId: string | null) {
		stubSetting(setting);
		vi.spyOn(console, 'error').mockImplementation(() => {});
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const event = {
			route: { id: routeId },
			url: new URL('app://localhost/x'),
			params: {}
		} as unknown as Parameters<typeof handleError>[0]['event'];
		return handleError({ error, event, status: 500, message });
	}

	const jsonEnd = new SyntaxError('Unexpected end of JSON input');
	const jsonToken = new SyntaxError("Unexpected token '<', \"<!doctype \"... is not valid JSON");
	const notFound = new Error('Not found: /projects/__data.json');
	const boom = new Error('boom');

	it.each([
		['desktop', jsonEnd, 'Internal Error', '/[org]', { suppressed: true }],
		['desktop', jsonToken, 'Internal Error', '/[org]', { suppressed: true }],
		['desktop', notFound, 'Not Found', '/[org]', { suppressed: true }],
		['desktop', boom, 'Internal Error', '/[org]', { message: 'boom' }],
		['desktop', notFound, 'Not Found', null, { message: 'Not found: /projects/__data.json' }],
		['web', jsonToken, 'Internal Error', '/[org]', { message: jsonToken.message }],
		['web', notFound, 'Not Found', '/[org]', { message: 'Not found: /projects/__data.json' }],
		['web', { reason: 'no message' }, 'Internal Error', '/', { message: 'An unexpected error occurred' }]
	] as const)('%s: %s (%s on route %s)', (setting, error, message, routeId, expected) => {
		const shown = report(setting, error, message, routeId);
		expect(shown).toMatchObject(expected);
		if (!('suppressed' in expected)) expect(shown).not.toHaveProperty('suppressed');
	});
});

describe('the error line in the console', () => {
	it.each([
		[404, 'Not Found', 'Not found: /x', '/[org]', '404 Not Found (Not found: /x) on /[org] [web]'],
		[500, 'Internal Error', '', '/', '500 Internal Error on / [web]'],
		[500, 'boom', 'boom', '/a', '500 boom on /a [web]']
	])('%s %s', (status, message, text, route, line) => {
		stubWeb();
		expect(errorLogLine(status, message, text, route)).toBe(line);
	});

	it('never hands the console an object', () => {
		stubWeb();
		const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
		const event = { route: { id: '/[org]' }, url: new URL('app://localhost/x'), params: {} } as unknown as Parameters<
			typeof handleError
		>[0]['event'];
		handleError({ error: { status: 403, message: 'Forbidden' }, event, status: 403, message: 'Forbidden' });
		const parts = logged.mock.calls.flat();
		expect(parts.every((part) => typeof part === 'string')).toBe(true);
		expect(parts.join(' ')).toContain('403 Forbidden');
	});
});

describe('the start page on native settings', () => {
	it.each([
		['app://localhost/', '/dashboard'],
		['app://localhost/?window=2#top', '/dashboard?window=2#top'],
		['app://localhost/dashboard', null],
		['app://localhost/auth?returnTo=%2F', null],
		['app://localhost/org-1/dashboard', null]
	])('%s starts the router on %s', (address, expected) => {
		const replaceState = vi.fn();
		startOnDashboard({ location: new URL(address) as unknown as Location, history: { state: { kept: 1 }, replaceState } as unknown as History });
		if (expected === null) expect(replaceState).not.toHaveBeenCalled();
		else expect(replaceState).toHaveBeenCalledWith({ kept: 1 }, '', expected);
	});
});
