import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// The markups page lives at my-markups; older links land there.
export const load: PageLoad = ({ params }) => {
	redirect(307, `/${params.organisationId}/${params.projectId}/documents/my-markups`);
};
