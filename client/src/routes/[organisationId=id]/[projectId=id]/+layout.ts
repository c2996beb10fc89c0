import { fetchProjectLayout } from '$lib/core/organisations/layout-loads';
import { refusalOf } from '$lib/core/shell/dead-ends';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = async ({ data, params }) => {
	const result = await fetchProjectLayout(data, params.organisationId, params.projectId);
	return { ...result.data, projectRefusal: result.ok ? null : refusalOf(result.status) };
};
