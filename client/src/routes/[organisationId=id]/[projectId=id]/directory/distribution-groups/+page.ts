import { GROUPS_DEPENDENCY, loadDistributionGroups } from '$lib/directory/groups/distribution-groups.svelte';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params, depends }) => {
	depends(GROUPS_DEPENDENCY);
	return loadDistributionGroups(params.organisationId, params.projectId);
};
