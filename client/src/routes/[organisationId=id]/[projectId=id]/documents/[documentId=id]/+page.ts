import { DOCUMENT_PAGE_DEPENDENCY, loadDocumentPage } from '$lib/documents/register/document-page/document-page-data';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, depends }) => {
	depends(DOCUMENT_PAGE_DEPENDENCY);
	return { documentPage: await loadDocumentPage(params.organisationId, params.projectId, params.documentId) };
};
