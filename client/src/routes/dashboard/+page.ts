import { z } from 'zod';
import { projectItem, userRecord, type ProjectItem, type UserRecord } from '$lib/core/identity';
import type { DashboardOrganisation } from '$lib/core/organisations/dashboards';
import { withoutUndefined } from '$lib/core/organisations/layout-loads';
import { loadPage } from '$lib/core/service';
import type { PageLoad } from './$types';

const dashboardAnswer = z.looseObject({
	organisations: z.array(z.looseObject({ id: z.string(), name: z.string() })).optional(),
	projects: z.array(projectItem).optional(),
	userPreferences: z.record(z.string(), z.unknown()).nullish(),
	user: userRecord.optional()
});

export const load: PageLoad = async ({ data }) =>
	withoutUndefined(
		(
			await loadPage(data, {
				path: '/api/dashboard',
				schema: dashboardAnswer,
				defaults: {
					organisations: [] as DashboardOrganisation[],
					projects: [] as ProjectItem[],
					userPreferences: null as Record<string, unknown> | null,
					// The dashboard may carry a fresher user record; without one the layout's stays.
					user: undefined as UserRecord | undefined
				}
			})
		).data
	);
