import { loadPage } from '$lib/core/service';
import { preferencesAnswer, type PreferencesData } from '$lib/core/account/account-data';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ data }) =>
	(
		await loadPage(data, {
			path: '/api/settings/account/preferences',
			schema: preferencesAnswer,
			defaults: { preferences: null as PreferencesData | null },
			select: (answer) => ({ preferences: answer })
		})
	).data;
