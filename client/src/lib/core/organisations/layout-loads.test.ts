import { describe, expect, it, vi } from 'vitest';
import { stubMobile } from '$test/fake-host';
import { fetchOrganisationLayout, fetchProjectLayout } from './layout-loads';

function serviceAnswers(body: unknown, status = 200) {
	stubMobile();
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	const fetchSpy = vi.fn(async () => Response.json(body, { status }));
	vi.stubGlobal('fetch', fetchSpy);
	return fetchSpy;
}

const requestedUrl = (spy: ReturnType<typeof serviceAnswers>) =>
	(spy.mock.calls[0] as unknown as [string])[0];

describe('organisation layout load', () => {
	it('takes the answer fields and fills the documented defaults', async () => {
		const spy = serviceAnswers({
			success: true,
			user: { id: 'u1' },
			organisation: { id: 'o1', name: 'Harbourside' },
			projects: [{ projectId: 'p1', organisationId: 'o1', name: 'Tower' }],
			isHostOrganisation: true,
			orgPermissions: { settings: ['can_view_settings'] }
		});
		const { ok, data } = await fetchOrganisationLayout(null, 'o1');
		expect(ok).toBe(true);
		expect(requestedUrl(spy)).toBe('https://localhost:8443/api/organisation/o1/layout');
		expect(data).toEqual({
			user: { id: 'u1' },
			organisation: { id: 'o1', name: 'Harbourside' },
			projects: [{ projectId: 'p1', organisationId: 'o1', name: 'Tower' }],
			organisationAccess: null,
			isUsersPrimaryOrganisation: false,
			isHostAccountType: false,
			isHostOrganisation: true,
			orgPermissions: { settings: ['can_view_settings'] },
			pendingApplicationsCount: 0,
			organisationPermissionTemplates: []
		});
	});

	it('on a failed answer renders with defaults and never hides the root layout user', async () => {
		serviceAnswers({ success: false }, 500);
		const { ok, data } = await fetchOrganisationLayout(null, 'o1');
		expect(ok).toBe(false);
		expect(data).not.toHaveProperty('user');
		expect(data).not.toHaveProperty('orgPermissions');
		expect(data).toMatchObject({ organisation: null, projects: [], pendingApplicationsCount: 0 });
	});

	it('is skipped when the page already has the organisation and its projects', async () => {
		const spy = serviceAnswers({ success: true });
		const existing = { organisation: { id: 'o1', name: 'A' }, projects: [] };
		expect((await fetchOrganisationLayout(existing, 'o1')).data).toBe(existing);
		expect(spy).not.toHaveBeenCalled();
	});
});

describe('project layout load', () => {
	it('takes the answer fields', async () => {
		const spy = serviceAnswers({
			success: true,
			project: { name: 'Tower' },
			projectAccess: { role: 'admin' },
			isHostOrganisation: false,
			projectPermissions: {}
		});
		const { data } = await fetchProjectLayout(null, 'o1', 'p 1');
		expect(requestedUrl(spy)).toBe('https://localhost:8443/api/project/o1/p%201/layout');
		expect(data).toEqual({
			project: { name: 'Tower' },
			projectAccess: { role: 'admin' },
			isHostOrganisation: false,
			projectPermissions: {}
		});
	});

	it('on a failed answer leaves the organisation layout host flag alone', async () => {
		serviceAnswers({}, 403);
		expect(await fetchProjectLayout(null, 'o1', 'p1')).toMatchObject({ ok: false, status: 403, data: { project: null, projectAccess: null } });
	});

	it('is skipped when the page already has the project and its permissions', async () => {
		const spy = serviceAnswers({ success: true });
		const existing = { project: { name: 'Tower' }, projectPermissions: {} };
		expect((await fetchProjectLayout(existing, 'o1', 'p1')).data).toBe(existing);
		expect(spy).not.toHaveBeenCalled();
	});
});
