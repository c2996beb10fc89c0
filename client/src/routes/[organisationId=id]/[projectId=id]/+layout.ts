import { loadProjectLayout } from '$lib/core/organisations/layout-loads';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = ({ data, params }) =>
	loadProjectLayout(data, params.organisationId, params.projectId);
