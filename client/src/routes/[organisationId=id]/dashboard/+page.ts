import { loadPageData } from '$lib/core/load';
import { withoutUndefined } from '$lib/core/organisations/layout-loads';
import type { ReportSummary } from '$lib/core/organisations/report-widgets';
import type { AccountType, OrganisationRecord, ProjectItem, ProjectRecord } from '$lib/core/organisations/types';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ data, params }) =>
	withoutUndefined(
		await loadPageData(data, {
			path: `/api/organisation/${encodeURIComponent(params.organisationId)}/dashboard`,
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
	);
