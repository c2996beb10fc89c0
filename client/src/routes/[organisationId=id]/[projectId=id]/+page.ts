import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// A project's own address opens its dashboard.
export const load: PageLoad = ({ params }) => {
	redirect(307, `/${params.organisationId}/${params.projectId}/dashboard`);
};
