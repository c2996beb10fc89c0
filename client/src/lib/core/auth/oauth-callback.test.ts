import { beforeEach, describe, expect, it, vi } from 'vitest';
import { goto } from '$app/navigation';
import {
	CALLBACK_ERROR_ADDRESS,
	handleOAuthCallbackLink,
	OAuthCallbackHandler,
	type OAuthCallbackEnvironment
} from './oauth-callback';
import { PENDING_OAUTH_INFO_FETCH } from './provider-previews';
import { requestBody, stubServiceFetch, stubTestWindow } from '$test/test-window';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));

beforeEach(() => {
	vi.clearAllMocks();
});

type Exchange = OAuthCallbackEnvironment['exchange'];

function fakeEnvironment(exchange: Exchange) {
	return {
		exchange: vi.fn(exchange),
		navigate: vi.fn(async (_address: string) => {}),
		markProviderInfoPending: vi.fn()
	};
}

const accepted = (answer: Record<string, unknown> = {}): Exchange => async () => ({
	ok: true,
	status: 200,
	value: { success: true, ...answer }
});
const failed = (status: number, cause: 'refused' | 'status' | 'unreadable' | 'network'): Exchange => async () => ({
	ok: false,
	status,
	cause,
	error: 'x',
	fieldErrors: {},
	answer: null
});

function link(query: Record<string, string>): string {
	return `mavoli://oauth-callback?${new URLSearchParams(query).toString()}`;
}

describe('OAuthCallbackHandler', () => {
	beforeEach(() => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		vi.spyOn(console, 'error').mockImplementation(() => {});
	});

	it.each([
		['no query at all', 'mavoli://oauth-callback'],
		['an empty token', link({ token: '', returnTo: '/x' })],
		['only a return path', link({ returnTo: '/x' })]
	])('sends a link with %s to missing_token without any request', async (_case, received) => {
		const environment = fakeEnvironment(accepted());
		await new OAuthCallbackHandler(environment).handle(received);
		expect(environment.exchange).not.toHaveBeenCalled();
		expect(environment.navigate).toHaveBeenCalledExactlyOnceWith(CALLBACK_ERROR_ADDRESS.missingToken);
	});

	it.each([
		['the answer returnTo wins over the link', { returnTo: '/org-1/dashboard' }, '/projects', '/org-1/dashboard'],
		['the link returnTo when the answer has none', {}, '/org-1/p-2/permits', '/org-1/p-2/permits'],
		['"/" from the answer becomes the dashboard', { returnTo: '/' }, '/projects', '/dashboard'],
		['"/" from the link becomes the dashboard', {}, '/', '/dashboard'],
		['a link without returnTo goes to the dashboard', {}, null, '/dashboard'],
		['a crafted protocol-relative link path stays inside', {}, '//evil.com/phish', '/dashboard'],
		['a crafted script link path stays inside', {}, '/JaVaScRiPt:alert(1)', '/dashboard'],
		['a crafted answer path stays inside', { returnTo: 'https://evil.com/' }, '/projects', '/dashboard']
	])('on success, %s', async (_case, answer, returnTo, expected) => {
		const environment = fakeEnvironment(accepted(answer));
		const query: Record<string, string> = { token: 'tok-1' };
		if (returnTo !== null) query.returnTo = returnTo;

		await new OAuthCallbackHandler(environment).handle(link(query));

		expect(environment.exchange).toHaveBeenCalledExactlyOnceWith('tok-1');
		expect(environment.markProviderInfoPending).toHaveBeenCalledOnce();
		expect(environment.navigate).toHaveBeenCalledExactlyOnceWith(expected);
	});

	it.each([
		['success false', failed(200, 'refused')],
		['an HTTP failure', failed(401, 'status')],
		['an answer that is not JSON', failed(200, 'unreadable')]
	])('sends %s to token_exchange_failed without the pending flag', async (_case, answer) => {
		const environment = fakeEnvironment(answer);
		await new OAuthCallbackHandler(environment).handle(link({ token: 't' }));
		expect(environment.markProviderInfoPending).not.toHaveBeenCalled();
		expect(environment.navigate).toHaveBeenCalledExactlyOnceWith(CALLBACK_ERROR_ADDRESS.exchangeFailed);
	});

	it('sends an exchange that got no answer to callback_error', async () => {
		const environment = fakeEnvironment(failed(0, 'network'));
		await new OAuthCallbackHandler(environment).handle(link({ token: 't' }));
		expect(environment.navigate).toHaveBeenCalledExactlyOnceWith(CALLBACK_ERROR_ADDRESS.exception);
	});

	it('exchanges a link delivered twice once, whether the first exchange is running or done', async () => {
		let finishExchange: () => void = () => {};
		const environment = fakeEnvironment(
			() => new Promise((resolve) => (finishExchange = () => resolve({ ok: true, status: 200, value: { success: true } })))
		);
		const handler = new OAuthCallbackHandler(environment);
		const delivered = link({ token: 'once', returnTo: '/projects' });

		const first = handler.handle(delivered);
		await handler.handle(delivered); // the deep-link event while the exchange is in flight
		finishExchange();
		await first;
		await handler.handle(delivered); // a late repeat after completion

		expect(environment.exchange).toHaveBeenCalledOnce();
		expect(environment.navigate).toHaveBeenCalledExactlyOnceWith('/projects');
	});

	it('still exchanges a different token after one was handled', async () => {
		const environment = fakeEnvironment(accepted());
		const handler = new OAuthCallbackHandler(environment);
		await handler.handle(link({ token: 'a' }));
		await handler.handle(link({ token: 'b' }));
		expect(environment.exchange.mock.calls).toEqual([['a'], ['b']]);
	});
});

describe('handleOAuthCallbackLink', () => {
	it('posts the token to the service, leaves the pending flag and navigates', async () => {
		const win = stubTestWindow();
		const fetchSpy = stubServiceFetch(() => Response.json({ success: true, returnTo: '/org-9/dashboard' }));

		await handleOAuthCallbackLink(link({ token: 'page-token', returnTo: '/' }));

		const [url, init] = fetchSpy.mock.calls[0] ?? [];
		expect(url).toBe('/api/auth/exchange-token');
		expect(init?.method).toBe('POST');
		expect(requestBody(init)).toEqual({ token: 'page-token' });
		expect(win.sessionStorage.getItem(PENDING_OAUTH_INFO_FETCH)).toBe('1');
		expect(goto).toHaveBeenCalledExactlyOnceWith('/org-9/dashboard', { invalidateAll: true });
	});
});
