import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// Mail opens its inbox.
export const load: PageLoad = ({ params }) => {
	redirect(307, `/${params.organisationId}/${params.projectId}/mail/inbox`);
};
