import { loadRegister } from '$lib/mail/mail-service';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, depends }) => {
	depends('app:mail-drafts');
	return { register: await loadRegister(params, 'drafts') };
};
