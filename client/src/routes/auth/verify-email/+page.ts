import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// Verification is for a known address: the sign-up answer sends the user here with it.
export const load: PageLoad = ({ url }) => {
	const email = url.searchParams.get('email');
	if (!email) redirect(307, '/auth');
	return { email };
};
