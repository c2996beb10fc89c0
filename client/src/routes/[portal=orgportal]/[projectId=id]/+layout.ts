import { loadProjectPortal, portalOrganisationId } from '$lib/public-portals/portal-data';
import type { LayoutLoad } from './$types';

// The project's public pages share the portal's public data.
export const load: LayoutLoad = async ({ params }) => {
	const organisationId = portalOrganisationId(params.portal);
	return { organisationId, portal: await loadProjectPortal(organisationId, params.projectId) };
};
