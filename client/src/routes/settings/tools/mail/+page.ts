import { loadPersonalSettings } from '$lib/mail/mail-service';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ depends }) => {
	depends('app:mail-settings');
	const result = await loadPersonalSettings();
	return { mailSettings: result.ok ? result.value : null };
};
