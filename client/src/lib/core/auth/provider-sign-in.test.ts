import { beforeEach, describe, expect, it, vi } from 'vitest';
import { goto } from '$app/navigation';
import { DESKTOP_OPEN_FAILED_ADDRESS, providerSignInAddress, startProviderSignIn } from './provider-sign-in';
import { stubTestWindow } from '$test/test-window';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));

beforeEach(() => {
	vi.clearAllMocks();
});

describe('providerSignInAddress', () => {
	it.each([
		[
			'desktop, no hint passed on',
			'https://svc.test',
			{ provider: 'google', returnTo: '/org 1/dash?x=1&y=2', loginHint: 'ann@g.test' },
			true,
			'https://svc.test/auth/google?returnTo=%2Forg%201%2Fdash%3Fx%3D1%26y%3D2&native=1&platform=desktop'
		],
		[
			'browser with a remembered account',
			'',
			{ provider: 'microsoft', returnTo: '/', loginHint: 'ann+site@corp.test' },
			false,
			'/auth/microsoft?returnTo=%2F&loginHint=ann%2Bsite%40corp.test'
		],
		['browser without a hint', '', { provider: 'apple', returnTo: '/demo' }, false, '/auth/apple?returnTo=%2Fdemo']
	] as const)('%s', (_case, base, request, desktop, expected) => {
		expect(providerSignInAddress(base, request, desktop)).toBe(expected);
	});
});

describe('startProviderSignIn', () => {
	it('on the desktop opens the service page in the system browser', async () => {
		const invoke = vi.fn(async () => null);
		stubTestWindow({ invoke, serviceUrl: 'https://svc.test/' });

		expect(await startProviderSignIn({ provider: 'google', returnTo: '/dashboard' })).toBe('opened-in-browser');
		expect(invoke).toHaveBeenCalledExactlyOnceWith('shell.open', {
			path: 'https://svc.test/auth/google?returnTo=%2Fdashboard&native=1&platform=desktop'
		});
		expect(goto).not.toHaveBeenCalled();
	});

	it('on the desktop reports a refused open on the sign-in page', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		stubTestWindow({ invoke: async () => Promise.reject(new Error('command shell.open not allowed')) });

		expect(await startProviderSignIn({ provider: 'microsoft', returnTo: '/' })).toBe('open-failed');
		expect(goto).toHaveBeenCalledExactlyOnceWith(DESKTOP_OPEN_FAILED_ADDRESS);
	});

	it('in a browser leaves for the provider page with the hint', async () => {
		const win = stubTestWindow();
		expect(await startProviderSignIn({ provider: 'google', returnTo: '/', loginHint: 'a@g.test' })).toBe('leaving-page');
		expect(win.location.assign).toHaveBeenCalledExactlyOnceWith('/auth/google?returnTo=%2F&loginHint=a%40g.test');
	});
});
