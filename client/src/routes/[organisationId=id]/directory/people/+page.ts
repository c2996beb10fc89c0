import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// The organisation's people live at its directory's own address (search results link here).
export const load: PageLoad = ({ params, url }) => {
	redirect(307, `/${params.organisationId}/directory${url.search}`);
};
