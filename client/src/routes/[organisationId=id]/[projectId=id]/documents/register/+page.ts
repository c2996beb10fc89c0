import { REGISTER_DEPENDENCY } from '$lib/documents/register/document-register';
import { loadRegister } from '$lib/documents/register/documents-service';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, depends }) => {
	depends(REGISTER_DEPENDENCY);
	return { register: await loadRegister(null, params.organisationId, params.projectId) };
};
