import { DIRECTORY_DEPENDENCY, loadMemberOrganisations } from '$lib/directory/directory-data';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params, depends }) => {
	depends(DIRECTORY_DEPENDENCY);
	return loadMemberOrganisations(null, params.organisationId, params.projectId);
};
