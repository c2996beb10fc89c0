import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// An organisation's own address opens its dashboard.
export const load: PageLoad = ({ params }) => {
	redirect(307, `/${params.organisationId}/dashboard`);
};
