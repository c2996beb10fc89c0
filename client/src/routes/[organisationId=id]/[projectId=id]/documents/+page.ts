import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// The documents tool opens on its register.
export const load: PageLoad = ({ params }) => {
	redirect(307, `/${params.organisationId}/${params.projectId}/documents/register`);
};
