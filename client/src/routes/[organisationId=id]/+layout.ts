import { loadOrganisationLayout } from '$lib/core/organisations/layout-loads';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = ({ data, params }) => loadOrganisationLayout(data, params.organisationId);
