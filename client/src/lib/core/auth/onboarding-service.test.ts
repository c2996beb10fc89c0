import { describe, expect, it, vi } from 'vitest';
import {
	avatarFileName,
	createOrganisationAddress,
	loadOnboarding,
	organisationStepState,
	pendingApplicationCount,
	uploadAvatar
} from './onboarding-service';
import { stubServiceFetch, stubTestWindow } from '$test/test-window';

describe('onboarding service rules', () => {
	it.each([
		['image/png', 'avatar.png'],
		['image/webp', 'avatar.webp'],
		['image/jpeg', 'avatar.jpg'],
		['image/heic', 'avatar.jpg'],
		['', 'avatar.jpg']
	])('names a %j upload %s', (type, name) => {
		expect(avatarFileName(type)).toBe(name);
	});

	it.each([
		[{ applications: [{ status: 'pending' }, { status: 'rejected' }, { status: 'pending' }, null] }, 2],
		[{ applications: [{ status: 'approved' }] }, 0],
		[{ applications: 'none' }, 0],
		[null, 0]
	])('counts pending applications in %j', (answer, count) => {
		expect(pendingApplicationCount(answer)).toBe(count);
	});

	it.each([
		[true, 3, 'connected'],
		[false, 1, 'pending'],
		[false, 0, 'join']
	] as const)('member %s with %i pending shows %s', (member, pending, state) => {
		expect(organisationStepState(member, pending)).toBe(state);
	});

	it.each([
		['host', '/add-org?returnTo=%2Fonboarding%3Fstep%3Dorganisation&inline=true&plan=host'],
		[null, '/add-org?returnTo=%2Fonboarding%3Fstep%3Dorganisation&inline=true']
	])('sends "Create one here" with plan %j to %s', (plan, address) => {
		expect(createOrganisationAddress(plan)).toBe(address);
		expect(new URL(address, 'https://x.test').searchParams.get('returnTo')).toBe('/onboarding?step=organisation');
	});
});

describe('loadOnboarding', () => {
	it.each([
		['a redirect', { redirectTo: '/dashboard' }, 200, { kind: 'redirect', redirectTo: '/dashboard' }],
		['a redirect on a refusal', { redirectTo: '/auth' }, 401, { kind: 'redirect', redirectTo: '/auth' }],
		[
			'the profile',
			{ success: true, user: { firstName: 'Ann', lastName: '', organisationId: 12, avatarUrl: '/api/a.png' }, organisationName: 'Acme', preferredPlan: 'host' },
			200,
			{
				kind: 'loaded',
				user: { firstName: 'Ann', lastName: null, jobTitle: null, phoneNumber: null, avatarUrl: '/api/a.png', organisationId: '12' },
				organisationName: 'Acme',
				preferredPlan: 'host'
			}
		],
		['an empty form on a failure', { error: 'boom' }, 500, { kind: 'loaded', organisationName: null, preferredPlan: null }]
	])('gives %s', async (_case, answer, status, expected) => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		stubTestWindow();
		stubServiceFetch(() => Response.json(answer, { status }));
		expect(await loadOnboarding()).toMatchObject(expected);
	});
});

describe('uploadAvatar', () => {
	it('sends the image as the multipart field "file" named by its type', async () => {
		stubTestWindow();
		const fetchSpy = stubServiceFetch(() => Response.json({ success: true, avatarUrl: '/api/avatars/u1.webp' }));

		const outcome = await uploadAvatar(new File([new Uint8Array([1, 2, 3])], 'Me at site.WEBP', { type: 'image/webp' }));

		const [url, init] = fetchSpy.mock.calls[0] ?? [];
		expect(url).toBe('/api/settings/account/profile/avatar');
		const sent = (init?.body as FormData).get('file') as File;
		expect(sent.name).toBe('avatar.webp');
		expect(sent.size).toBe(3);
		expect(init?.headers).not.toHaveProperty('Content-Type');
		expect(outcome).toEqual({ ok: true, avatarUrl: '/api/avatars/u1.webp' });
	});

	it.each([
		['the service message', () => Response.json({ success: false, error: 'File too large' }, { status: 413 }), 'File too large'],
		['the fixed text', () => Response.json({ success: true }), 'Failed to upload profile photo']
	])('reports a failure with %s', async (_case, answer, message) => {
		stubTestWindow();
		stubServiceFetch(answer);
		expect(await uploadAvatar(new File(['x'], 'a.png', { type: 'image/png' }))).toEqual({ ok: false, message });
	});
});
