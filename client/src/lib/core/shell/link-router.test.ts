import { describe, expect, it, vi } from 'vitest';
import { HOST_EVENT } from '$lib/core/native';
import { stubDesktop } from '$test/fake-host';
import { DesktopLinkRouter, REPEAT_WINDOW_MS, routeDesktopLink } from './link-router';

describe('routeDesktopLink', () => {
	it.each([
		['mavoli://oauth-callback?token=abc', { kind: 'oauth-callback', link: 'mavoli://oauth-callback?token=abc' }],
		['mavoli://oauth-callback/google?token=abc', { kind: 'oauth-callback', link: 'mavoli://oauth-callback/google?token=abc' }],
		['mavoli://open/o1/p1/permits?id=4', { kind: 'open', path: '/o1/p1/permits?id=4' }],
		['mavoli:///o1/dashboard', { kind: 'open', path: '/o1/dashboard' }],
		['mavoli:////o1/dashboard', { kind: 'open', path: '/o1/dashboard' }],
		['mavoli://dashboard', { kind: 'unhandled' }],
		['mavoli://host/', { kind: 'unhandled' }],
		['not a link', { kind: 'unhandled' }]
	])('%s', (link, route) => {
		expect(routeDesktopLink(link)).toEqual(route);
	});
});

function router(now = { value: 0 }) {
	const handlers = { openPath: vi.fn(), handleOAuthCallback: vi.fn(async () => {}) };
	return { handlers, router: new DesktopLinkRouter(handlers, () => now.value), now };
}

describe('DesktopLinkRouter', () => {
	it('hands the sign-in callback over and opens other paths', () => {
		const { handlers, router: r } = router();
		r.handle('mavoli://oauth-callback?token=t');
		r.handle('mavoli://x/o1/mail');
		expect(handlers.handleOAuthCallback).toHaveBeenCalledWith('mavoli://oauth-callback?token=t');
		expect(handlers.openPath).toHaveBeenCalledWith('/o1/mail');
	});

	it('logs links it cannot route', () => {
		const log = vi.spyOn(console, 'log').mockImplementation(() => {});
		const { handlers, router: r } = router();
		r.handle('mavoli://x');
		expect(log).toHaveBeenCalledWith('Unhandled desktop deep link pattern:', 'mavoli://x');
		expect(handlers.openPath).not.toHaveBeenCalled();
	});

	it('handles a link reported by both host events once, and again after a while', () => {
		const { handlers, router: r, now } = router();
		const win = stubDesktop(async () => null);
		const stop = r.start();
		const send = (event: string, payload: unknown) =>
			win.dispatchEvent(new CustomEvent(HOST_EVENT, { detail: { event, payload } }));
		const link = 'mavoli://oauth-callback?token=one-time';
		send('deep-link-received', link);
		send('deep-link://new-url', [link]);
		expect(handlers.handleOAuthCallback).toHaveBeenCalledTimes(1);

		now.value += REPEAT_WINDOW_MS;
		send('deep-link-received', link);
		expect(handlers.handleOAuthCallback).toHaveBeenCalledTimes(2);

		stop();
		now.value += REPEAT_WINDOW_MS;
		send('deep-link-received', link);
		expect(handlers.handleOAuthCallback).toHaveBeenCalledTimes(2);
	});

	it('handles every link of a list', () => {
		const { handlers, router: r } = router();
		const win = stubDesktop(async () => null);
		r.start();
		win.dispatchEvent(
			new CustomEvent(HOST_EVENT, { detail: { event: 'deep-link://new-url', payload: ['mavoli://a/one', 'mavoli://a/two'] } })
		);
		expect(handlers.openPath.mock.calls).toEqual([['/one'], ['/two']]);
	});
});
