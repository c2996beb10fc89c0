import { loadPageData } from '$lib/core/load';
import type { PermissionTemplateSummary } from '$lib/core/organisations/types';
import type { ReviewedApplication } from '$lib/core/organisations/user-applications';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ data, params }) =>
	loadPageData(data, {
		path: `/api/organisations/${encodeURIComponent(params.organisationId)}/user-applications`,
		defaults: {
			applications: [] as ReviewedApplication[],
			permissionTemplates: [] as PermissionTemplateSummary[]
		}
	});
