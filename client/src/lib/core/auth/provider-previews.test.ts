import { beforeEach, describe, expect, it, vi } from 'vitest';
import { replaceState } from '$app/navigation';
import {
	fetchProviderPreviewsOnce,
	forgetProviderAccount,
	PENDING_OAUTH_INFO_FETCH,
	previewDisplayName,
	PROVIDER_PREVIEWS_KEY,
	readProviderPreviews,
	rememberProviderAccount
} from './provider-previews';
import { stubServiceFetch, stubTestWindow, type TestWindow } from '$test/test-window';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));

beforeEach(() => {
	vi.clearAllMocks();
});

const stored = (win: TestWindow) => JSON.parse(win.localStorage.getItem(PROVIDER_PREVIEWS_KEY) ?? 'null');

describe('remembered provider accounts', () => {
	let win: TestWindow;
	beforeEach(() => {
		win = stubTestWindow();
	});

	it('stores previews keyed by provider with the time of use', () => {
		rememberProviderAccount('google', { email: 'ann@builder.test', name: 'Ann Lee' }, 1000);
		rememberProviderAccount('microsoft', { email: 'ann@corp.test', name: null }, 2000);
		expect(stored(win)).toEqual({
			google: { provider: 'google', email: 'ann@builder.test', name: 'Ann Lee', lastUsed: 1000 },
			microsoft: { provider: 'microsoft', email: 'ann@corp.test', name: '', lastUsed: 2000 }
		});
	});

	it('never remembers an Apple account', () => {
		rememberProviderAccount('apple', { email: 'ann@icloud.test', name: 'Ann' });
		expect(win.localStorage.getItem(PROVIDER_PREVIEWS_KEY)).toBeNull();
	});

	it('forgets one provider and drops the key once none is left', () => {
		rememberProviderAccount('google', { email: 'a@g.test' }, 1);
		rememberProviderAccount('microsoft', { email: 'a@m.test' }, 2);
		forgetProviderAccount('google');
		expect(Object.keys(stored(win))).toEqual(['microsoft']);
		forgetProviderAccount('microsoft');
		expect(win.localStorage.getItem(PROVIDER_PREVIEWS_KEY)).toBeNull();
	});

	it.each([
		['damaged JSON', '{"google":', {}],
		['a list', '[1,2]', {}],
		[
			'unknown providers and entries without an address',
			JSON.stringify({ github: { email: 'x@y.test' }, microsoft: { name: 'No Mail' }, google: { email: 'g@x.test' } }),
			{ google: { provider: 'google', email: 'g@x.test', name: '', lastUsed: 0 } }
		]
	])('reads %s as what is usable of it', (_case, raw, expected) => {
		win.localStorage.setItem(PROVIDER_PREVIEWS_KEY, raw);
		expect(readProviderPreviews()).toEqual(expected);
	});

	it.each([
		['Ann Lee', 'Ann Lee'],
		['', 'User'],
		['   ', 'User']
	])('shows the name %j as %j', (name, shown) => {
		expect(previewDisplayName({ name })).toBe(shown);
	});
});

describe('fetchProviderPreviewsOnce', () => {
	const oauthInfo = {
		success: true,
		google: { email: 'ann@builder.test', name: 'Ann Lee' },
		microsoft: { email: 'ann@corp.test', name: 'Ann L.' },
		apple: { email: 'ann@icloud.test', name: 'Ann' }
	};

	it('does nothing without the flag or the query key', async () => {
		stubTestWindow();
		const fetchSpy = stubServiceFetch(() => Response.json(oauthInfo));
		await fetchProviderPreviewsOnce();
		expect(fetchSpy).not.toHaveBeenCalled();
	});

	it('consumes the flag, fetches once and stores Google and Microsoft only', async () => {
		const win = stubTestWindow();
		win.sessionStorage.setItem(PENDING_OAUTH_INFO_FETCH, '1');
		const fetchSpy = stubServiceFetch(() => Response.json(oauthInfo));

		await Promise.all([fetchProviderPreviewsOnce(), fetchProviderPreviewsOnce()]);

		expect(fetchSpy).toHaveBeenCalledOnce();
		expect(fetchSpy.mock.calls[0]?.[0]).toBe('/api/auth/oauth-info');
		expect(win.sessionStorage.getItem(PENDING_OAUTH_INFO_FETCH)).toBeNull();
		expect(Object.keys(stored(win)).sort()).toEqual(['google', 'microsoft']);
		expect(stored(win).google).toMatchObject({ email: 'ann@builder.test', name: 'Ann Lee' });
	});

	it('takes the fromOAuth query key and removes it from the address, keeping the rest', async () => {
		const win = stubTestWindow({ href: 'https://site.test/dashboard?fromOAuth=1&tab=all#x' });
		stubServiceFetch(() => Response.json({ success: true, microsoft: { email: 'm@corp.test', name: '' } }));

		await fetchProviderPreviewsOnce();

		expect(replaceState).toHaveBeenCalledWith('/dashboard?tab=all#x', {});
		expect(Object.keys(stored(win))).toEqual(['microsoft']);
	});

	it.each([
		['a failed answer', async () => Response.json({ error: 'no' }, { status: 500 })],
		['a transport failure', async () => Promise.reject(new Error('offline'))]
	])('keeps existing previews and the flag consumed on %s', async (_case, answer) => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const win = stubTestWindow();
		rememberProviderAccount('google', { email: 'old@g.test', name: 'Old' }, 5);
		win.sessionStorage.setItem(PENDING_OAUTH_INFO_FETCH, '1');
		stubServiceFetch(answer);

		await expect(fetchProviderPreviewsOnce()).resolves.toBeUndefined();

		expect(stored(win).google.email).toBe('old@g.test');
		expect(win.sessionStorage.getItem(PENDING_OAUTH_INFO_FETCH)).toBeNull();
	});
});
