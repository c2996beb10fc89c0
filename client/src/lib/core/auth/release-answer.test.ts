import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHttpBridge } from '$test/fake-host';
import { loadPendingApplicationCount } from './onboarding-service';
import { fetchProviderPreviewsOnce, PENDING_OAUTH_INFO_FETCH } from './provider-previews';
import { signOut } from './sign-out';
import { stubTestWindow } from '$test/test-window';
import { sendTimeZone } from './time-zone';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));

beforeEach(() => {
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});

/**
 * Calls that look only at the status must still let go of the answer's body in the host: an open
 * body keeps one of the bridge's connections to the service, and once they are all kept the
 * window's requests wait forever.
 */
describe('answers whose body is not needed are released in the host', () => {
	const body = [new TextEncoder().encode('{"success":false,"error":"nope"}')];

	it.each([
		['sign-out', 200, () => signOut('shell')],
		['time-zone update', 200, () => sendTimeZone()],
		['join requests that failed', 500, () => loadPendingApplicationCount()],
		['provider identities that failed', 500, () => fetchProviderPreviewsOnce()]
	] as const)('%s (answer %i)', async (_name, status, call) => {
		const bridge = new FakeHttpBridge({ status, chunks: [...body] });
		const win = stubTestWindow({ invoke: bridge.invoke });
		win.sessionStorage.setItem(PENDING_OAUTH_INFO_FETCH, '1');

		await call();

		expect(bridge.argsOf('http.fetch')).toHaveLength(1);
		const cancelled = bridge.argsOf('http.fetch_cancel_body').some((args) => args.bodyId === 9);
		// One read for the chunk, one more for the end of the body.
		const readToTheEnd = bridge.argsOf('http.fetch_read_body').length > body.length;
		expect(cancelled || readToTheEnd).toBe(true);
	});
});
