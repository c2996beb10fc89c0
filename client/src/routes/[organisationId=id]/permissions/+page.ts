import { loadOrganisationPermissions, PERMISSIONS_PAGE_DEPENDENCY } from '$lib/core/permissions/permissions-page';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params, depends }) => {
	depends(PERMISSIONS_PAGE_DEPENDENCY);
	return loadOrganisationPermissions(params.organisationId);
};
