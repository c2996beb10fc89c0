import { error } from '@sveltejs/kit';
import { settingsToolAt } from '$lib/shared/tool-settings/tool-catalogue';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params }) => {
	const tool = settingsToolAt(params.tool, false);
	if (!tool) error(404, 'Not Found');
	return { tool };
};
