import { z } from 'zod';
import {
	accountType,
	organisationRecord,
	projectItem,
	type AccountType,
	type OrganisationRecord,
	type ProjectItem,
	type ProjectRecord
} from '$lib/core/identity';
import { withoutUndefined } from '$lib/core/organisations/layout-loads';
import type { ReportSummary } from '$lib/core/organisations/report-widgets';
import { loadPage } from '$lib/core/service';
import type { PageLoad } from './$types';

const organisationDashboardAnswer = z.looseObject({
	organisation: organisationRecord.optional(),
	projects: z.array(projectItem).optional(),
	isOrgAdmin: z.boolean().optional(),
	canCreateProjects: z.boolean().optional(),
	accountType: accountType.nullish().catch(null),
	organisationPhotoUrl: z.string().nullish(),
	orgReportDefinitions: z.array(z.looseObject({})).optional(),
	userPreferences: z.record(z.string(), z.unknown()).nullish(),
	userActiveOrgId: z.string().nullish()
});

export const load: PageLoad = async ({ data, params }) =>
	withoutUndefined(
		(
			await loadPage(data, {
				path: `/api/organisation/${encodeURIComponent(params.organisationId)}/dashboard`,
				schema: organisationDashboardAnswer,
				defaults: {
					// Without an answer the organisation layout's records stay in place.
					organisation: undefined as OrganisationRecord | undefined,
					projects: undefined as (ProjectItem & Partial<ProjectRecord>)[] | undefined,
					isOrgAdmin: false,
					canCreateProjects: false,
					accountType: null as AccountType | null,
					setupProgress: null as unknown,
					organisationPhotoUrl: null as string | null,
					orgReportDefinitions: [] as ReportSummary[],
					orgDashboardLayout: null as unknown,
					userPreferences: null as Record<string, unknown> | null,
					userActiveOrgId: null as string | null
				}
			})
		).data
	);
