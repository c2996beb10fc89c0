import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params, url }) => {
	redirect(307, `/${params.organisationId}/${params.projectId}/directory/people${url.search}`);
};
