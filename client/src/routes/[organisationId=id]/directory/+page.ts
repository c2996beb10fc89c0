import { DIRECTORY_DEPENDENCY, loadOrganisationDirectory } from '$lib/directory/directory-data';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params, depends }) => {
	depends(DIRECTORY_DEPENDENCY);
	return loadOrganisationDirectory(null, params.organisationId);
};
