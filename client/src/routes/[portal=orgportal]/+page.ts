import { loadOrganisationPortal, portalOrganisationId } from '$lib/public-portals/portal-data';
import type { PageLoad } from './$types';

// A public page: no session is needed; its data comes from the portal's public operation.
export const load: PageLoad = async ({ params }) => {
	const organisationId = portalOrganisationId(params.portal);
	return { organisationId, portal: await loadOrganisationPortal(organisationId) };
};
