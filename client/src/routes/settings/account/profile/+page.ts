import { loadPage } from '$lib/core/service';
import { profileAnswer, type ProfileData } from '$lib/core/account/account-data';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ data }) =>
	(
		await loadPage(data, {
			path: '/api/settings/account/profile',
			schema: profileAnswer,
			defaults: { profile: null as ProfileData | null },
			select: (answer) => ({ profile: answer })
		})
	).data;
