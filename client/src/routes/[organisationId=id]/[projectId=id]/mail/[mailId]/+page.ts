import { loadItem } from '$lib/mail/mail-service';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, depends }) => {
	depends('app:mail-item');
	const result = await loadItem(params, params.mailId);
	return { mail: result.ok ? result.value : null, mailError: result.ok ? null : result.error };
};
