import { loadUploadPage } from '$lib/documents/upload/upload-service';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params }) => ({
	upload: await loadUploadPage(null, params.organisationId, params.projectId)
});
