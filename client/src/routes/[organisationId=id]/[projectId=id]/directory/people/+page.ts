import { DIRECTORY_DEPENDENCY, loadProjectDirectory } from '$lib/directory/directory-data';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params, depends }) => {
	depends(DIRECTORY_DEPENDENCY);
	return loadProjectDirectory(null, params.organisationId, params.projectId);
};
