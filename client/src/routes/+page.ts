import { redirect } from '@sveltejs/kit';
import { isNativePlatform } from '$lib/core/platform';
import type { PageLoad } from './$types';

// Inside the native containers the window opens on "/": the user's dashboard is the start page
// (and sends a signed-out user on to sign in).
export const load: PageLoad = () => {
	if (isNativePlatform()) redirect(307, '/dashboard');
};
