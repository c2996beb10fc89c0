import { loadTemporary, TEMPORARY_DEPENDENCY } from '$lib/documents/temporary/temporary-documents';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, depends }) => {
	depends(TEMPORARY_DEPENDENCY);
	return { temporary: await loadTemporary(null, params.organisationId, params.projectId) };
};
