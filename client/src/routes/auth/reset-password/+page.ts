import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// The page only makes sense with the token from the reset e-mail.
export const load: PageLoad = ({ url }) => {
	const token = url.searchParams.get('token');
	if (!token) redirect(307, '/auth');
	return { token };
};
