import { redirect } from '@sveltejs/kit';
import type { PageLoad } from './$types';

// The personal tool settings are mail's for now.
export const load: PageLoad = () => redirect(307, '/settings/tools/mail');
