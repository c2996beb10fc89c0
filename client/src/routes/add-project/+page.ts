import { z } from 'zod';
import { recordId } from '$lib/core/identity';
import { loadPage } from '$lib/core/service';
import type { PageLoad } from './$types';

const addProjectAnswer = z.looseObject({ organisationId: recordId.nullish() });

export const load: PageLoad = async ({ data }) =>
	(
		await loadPage(data, {
			path: '/api/add-project/data',
			schema: addProjectAnswer,
			// The user's active organisation, where a new project goes unless the page is told otherwise.
			defaults: { organisationId: null as string | null }
		})
	).data;
