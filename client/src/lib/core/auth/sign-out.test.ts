import { beforeEach, describe, expect, it, vi } from 'vitest';
import { goto } from '$app/navigation';
import { FakeHttpBridge } from '$test/fake-host';
import { signOut } from './sign-out';
import { stubServiceFetch, stubTestWindow } from '$test/test-window';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));

beforeEach(() => {
	vi.clearAllMocks();
});

describe('signOut', () => {
	let warn: ReturnType<typeof vi.spyOn>;
	beforeEach(() => {
		warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
	});

	it('on the desktop ends the session through the host, then opens the sign-in page', async () => {
		const bridge = new FakeHttpBridge({ status: 200, chunks: [new TextEncoder().encode('{"success":true}')] });
		stubTestWindow({ invoke: bridge.invoke, serviceUrl: 'https://svc.test' });

		await signOut('shell');

		expect(bridge.argsOf('http.fetch')).toMatchObject([{ method: 'POST', url: 'https://svc.test/api/auth/signout' }]);
		expect(goto).toHaveBeenCalledExactlyOnceWith('/auth', { invalidateAll: true });
		expect(warn).not.toHaveBeenCalled();
	});

	const answered500 = new FakeHttpBridge({ status: 500 }).invoke;
	const refused = async () => Promise.reject(new Error('command http.fetch not allowed'));

	it.each([
		['shell', 'a 500 answer', answered500, '[Logout] API signout failed, continuing to auth page'],
		['verify', 'a 500 answer', answered500, '[Signout] API signout failed, continuing to auth page'],
		['shell', 'a refused request', refused, '[Logout] API signout failed, continuing to auth page']
	] as const)('from %s after %s logs the failure and still signs out', async (source, _case, invoke, log) => {
		stubTestWindow({ invoke });

		await signOut(source);

		expect(warn).toHaveBeenCalledWith(log, expect.anything());
		expect(goto).toHaveBeenCalledExactlyOnceWith('/auth', { invalidateAll: true });
	});

	it('in a browser goes to the sign-out page without calling the service itself', async () => {
		const win = stubTestWindow();
		const fetchSpy = stubServiceFetch(() => Response.json({ success: true }));

		await signOut('shell');

		expect(win.location.assign).toHaveBeenCalledExactlyOnceWith('/auth/signout');
		expect(fetchSpy).not.toHaveBeenCalled();
		expect(goto).not.toHaveBeenCalled();
	});
});
