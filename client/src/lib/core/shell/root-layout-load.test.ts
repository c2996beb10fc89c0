import { isRedirect } from '@sveltejs/kit';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHttpBridge, stubDesktop } from '$test/fake-host';
import { worksSignedOut } from './layout-data';
import { loadRootLayout, ROOT_LAYOUT_TIMEOUT_MS } from './root-layout-load';

const body = (value: unknown) => [new TextEncoder().encode(JSON.stringify(value))];

function serviceAnswering(status: number, answer: unknown = {}) {
	const bridge = new FakeHttpBridge({ status, chunks: body(answer) });
	stubDesktop(bridge.invoke);
	return bridge;
}

const at = (pathname: string, search = '') => ({ pathname, search });

describe('worksSignedOut', () => {
	it.each([
		['/auth', true],
		['/auth/native-callback', true],
		['/public/permits/4', true],
		['/add-org', true],
		['/onboarding/step', true],
		['/o1-p/p1/sds', true],
		['/dashboard', false],
		['/o1/p1/permits', false],
		['/authors', false]
	])('%s -> %s', (path, expected) => {
		expect(worksSignedOut(path)).toBe(expected);
	});
});

describe('loadRootLayout', () => {
	beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
	afterEach(() => vi.useRealTimers());

	it('takes id, user and header from the service', async () => {
		serviceAnswering(200, {
			success: true,
			id: 'u1',
			user: { id: 'u1', firstName: 'Ada' },
			header: { organisations: [{ id: 'o1', name: 'Acme' }], projects: [], userActiveOrganisation: null }
		});
		const data = await loadRootLayout(null, at('/dashboard'));
		expect(data.id).toBe('u1');
		expect(data.user?.firstName).toBe('Ada');
		expect(data.header.organisations).toHaveLength(1);
	});

	it('sends a signed-out user to sign in with the page to come back to', async () => {
		serviceAnswering(401, { success: false });
		const failure = await loadRootLayout(null, at('/o1/p1/permits', '?status=open')).catch((e: unknown) => e);
		expect(isRedirect(failure)).toBe(true);
		expect((failure as { location: string }).location).toBe('/auth?returnTo=%2Fo1%2Fp1%2Fpermits%3Fstatus%3Dopen');
	});

	it('hands a signed-in user on from the sign-in page to where they were going', async () => {
		const signedIn = { success: true, id: 'u1', user: { id: 'u1' }, header: { organisations: [], projects: [] } };
		for (const [search, target] of [
			['', '/dashboard'],
			['?returnTo=%2Fo1%2Fp1%2Fpermits', '/o1/p1/permits']
		] as const) {
			serviceAnswering(200, signedIn);
			const failure = await loadRootLayout(null, at('/auth', search)).catch((e: unknown) => e);
			expect(isRedirect(failure)).toBe(true);
			expect((failure as { location: string }).location).toBe(target);
		}
		// Signed out, the sign-in page is shown.
		serviceAnswering(401, { success: false });
		expect((await loadRootLayout(null, at('/auth'))).user).toBeNull();
	});

	it('lets public pages render signed out', async () => {
		serviceAnswering(401, { success: false });
		const data = await loadRootLayout(null, at('/public/permits'));
		expect(data.user).toBeNull();
		expect(data.header.projects).toEqual([]);
	});

	it.each([
		['a failure that is not 401', 500, { success: false }],
		['a user record without an id', 200, { success: true, id: 'u1', user: { firstName: 'Ada' }, header: { organisations: [], projects: [] } }]
	])('renders with the defaults after %s', async (_case, status, answer) => {
		serviceAnswering(status, answer);
		expect((await loadRootLayout(null, at('/dashboard'))).user).toBeNull();
	});

	it('gives up on a service that does not answer in 15 seconds', async () => {
		vi.useFakeTimers();
		const bridge = serviceAnswering(200, {});
		bridge.held.add('http.fetch_send');
		let settled = false;
		const pending = loadRootLayout({ extra: 1 }, at('/dashboard')).then((data) => {
			settled = true;
			return data;
		});
		await vi.advanceTimersByTimeAsync(ROOT_LAYOUT_TIMEOUT_MS - 1);
		expect(settled).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		const data = await pending;
		expect(data).toMatchObject({ extra: 1, user: null });
		// The request is cancelled in the host, which frees its connection to the service.
		expect(bridge.argsOf('http.fetch_cancel')).toEqual([{ rid: 7 }]);
	});

	it('asks nothing when the header is already there', async () => {
		const bridge = serviceAnswering(200, {});
		const existing = { id: 'u1', user: null, header: { organisations: [], projects: [], userActiveOrganisation: null } };
		expect(await loadRootLayout(existing, at('/dashboard'))).toEqual(existing);
		expect(bridge.calls).toEqual([]);
	});
});
