import { loadPageData } from '$lib/core/load';
import type { DashboardOrganisation } from '$lib/core/organisations/dashboards';
import { withoutUndefined } from '$lib/core/organisations/layout-loads';
import type { ProjectItem, UserRecord } from '$lib/core/organisations/types';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ data }) =>
	withoutUndefined(
		await loadPageData(data, {
			path: '/api/dashboard',
			defaults: {
				organisations: [] as DashboardOrganisation[],
				projects: [] as ProjectItem[],
				userPreferences: null as Record<string, unknown> | null,
				// The dashboard may carry a fresher user record; without one the layout's stays.
				user: undefined as UserRecord | undefined
			}
		})
	);
