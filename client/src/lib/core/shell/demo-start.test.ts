import { beforeEach, describe, expect, it, vi } from 'vitest';
import { stubMobile } from '$test/fake-host';
import { DEMO_SIGN_IN, startDemoWorkspace, START_DEMO_FAILED } from './demo-start';

/** The service as the browser setting reaches it. */
const apiFetch = vi.fn();

function answer(status: number, body: unknown): Response {
	return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
}

describe('startDemoWorkspace', () => {
	beforeEach(() => {
		stubMobile();
		vi.stubGlobal('fetch', apiFetch);
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		apiFetch.mockReset();
	});

	it('posts once and opens the workspace dashboard', async () => {
		apiFetch.mockResolvedValue(answer(201, { success: true, organisationId: 'org-1', projectId: 'p-1' }));
		await expect(startDemoWorkspace()).resolves.toEqual({ ok: true, destination: '/org-1/dashboard' });
		expect(apiFetch).toHaveBeenCalledTimes(1);
		expect(apiFetch.mock.calls[0]![0]).toBe('https://localhost:8443/api/demo/workspace');
		expect(apiFetch.mock.calls[0]![1]).toMatchObject({ method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } });
	});

	it('sends someone signed out to sign in for the demonstration, which returns to /demo', async () => {
		apiFetch.mockResolvedValue(answer(401, { success: false, message: 'Not signed in' }));
		await expect(startDemoWorkspace()).resolves.toEqual({ ok: true, destination: DEMO_SIGN_IN });
		const { signInPageOptions } = await import('../auth/sign-in-page');
		expect(signInPageOptions(new URL(DEMO_SIGN_IN, 'app://localhost').searchParams)).toMatchObject({ demo: true, returnTo: '/demo' });
	});

	it.each([
		['the service message', answer(403, { success: false, message: 'Not allowed' }), 'Not allowed'],
		['success without an organisation', answer(200, { success: true }), START_DEMO_FAILED],
		['an ok status saying no', answer(200, { success: false, error: 'Busy' }), 'Busy'],
		['a body that is not JSON', answer(500, '<html>'), START_DEMO_FAILED]
	])('fails with %s', async (_case, response, error) => {
		apiFetch.mockResolvedValue(response);
		await expect(startDemoWorkspace()).resolves.toEqual({ ok: false, error });
	});

	it('fails with the fixed text when the request cannot be made', async () => {
		apiFetch.mockRejectedValue(new Error('Network error'));
		await expect(startDemoWorkspace()).resolves.toEqual({ ok: false, error: START_DEMO_FAILED });
	});
});
