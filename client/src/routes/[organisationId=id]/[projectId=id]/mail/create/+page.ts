import { composeQueryOf } from '$lib/mail/mail-data';
import { loadCompose } from '$lib/mail/mail-service';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, url, depends }) => {
	depends('app:mail-compose');
	const query = composeQueryOf(url.searchParams);
	const result = await loadCompose(params, query);
	return { query, compose: result.ok ? result.value : null, composeError: result.ok ? null : result.error };
};
