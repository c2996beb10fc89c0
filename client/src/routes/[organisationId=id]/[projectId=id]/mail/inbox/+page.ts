import { loadRegister } from '$lib/mail/mail-service';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, depends }) => {
	depends('app:mail-inbox');
	return { register: await loadRegister(params, 'inbox') };
};
