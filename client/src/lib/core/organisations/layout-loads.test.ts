import { describe, expect, it, vi } from 'vitest';
import { stubMobile } from '$test/fake-host';
import { loadOrganisationLayout, loadProjectLayout } from './layout-loads';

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
		const data = await loadOrganisationLayout(null, 'o1');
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
		const data = await loadOrganisationLayout(null, 'o1');
		expect(data).not.toHaveProperty('user');
		expect(data).not.toHaveProperty('orgPermissions');
		expect(data).toMatchObject({ organisation: null, projects: [], pendingApplicationsCount: 0 });
	});

	it('is skipped when the page already has the organisation and its projects', async () => {
		const spy = serviceAnswers({ success: true });
		const existing = { organisation: { id: 'o1', name: 'A' }, projects: [] };
		expect(await loadOrganisationLayout(existing, 'o1')).toBe(existing);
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
		const data = await loadProjectLayout(null, 'o1', 'p 1');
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
		expect(await loadProjectLayout(null, 'o1', 'p1')).toEqual({ project: null, projectAccess: null });
	});

	it('is skipped when the page already has the project and its permissions', async () => {
		const spy = serviceAnswers({ success: true });
		const existing = { project: { name: 'Tower' }, projectPermissions: {} };
		expect(await loadProjectLayout(existing, 'o1', 'p1')).toBe(existing);
		expect(spy).not.toHaveBeenCalled();
	});
});
