import { loadPage } from '$lib/core/service';
import { documentsAnswer, type PersonalDocument } from '$lib/core/account/account-data';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ data }) =>
	(
		await loadPage(data, {
			path: '/api/settings/account/personal-documents',
			schema: documentsAnswer,
			defaults: { documents: null as PersonalDocument[] | null, userId: '' },
			select: (answer) => ({ documents: answer.documents, userId: String(answer.userId) })
		})
	).data;
