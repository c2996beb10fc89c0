import { loadPublicShare } from '$lib/documents/register/public/public-share';
import type { PageLoad } from './$types';

// A public page: no session is needed, and its data comes from the link's own public operation.
export const load: PageLoad = async ({ params }) => ({ share: await loadPublicShare(params.token) });
