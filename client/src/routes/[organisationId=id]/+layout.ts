import { fetchOrganisationLayout } from '$lib/core/organisations/layout-loads';
import { refusalOf } from '$lib/core/shell/dead-ends';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = async ({ data, params }) => {
	const result = await fetchOrganisationLayout(data, params.organisationId);
	return { ...result.data, organisationRefusal: result.ok ? null : refusalOf(result.status) };
};
