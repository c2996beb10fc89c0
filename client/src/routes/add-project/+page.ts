import { loadPageData } from '$lib/core/load';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ data }) =>
	loadPageData(data, {
		path: '/api/add-project/data',
		// The user's active organisation, where a new project goes unless the page is told otherwise.
		defaults: { organisationId: null as string | null }
	});
