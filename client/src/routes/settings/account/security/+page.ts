import { loadPage } from '$lib/core/service';
import { profileAnswer, type AccountUser } from '$lib/core/account/account-data';
import type { PageLoad } from './$types';

// The sign-in methods are part of the profile's user record.
export const load: PageLoad = async ({ data }) =>
	(
		await loadPage(data, {
			path: '/api/settings/account/profile',
			schema: profileAnswer,
			defaults: { user: null as AccountUser | null },
			select: (answer) => ({ user: answer.user })
		})
	).data;
