import { loadOrganisationCandidates } from '$lib/directory/adding/add-people.svelte';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params }) => loadOrganisationCandidates(params.organisationId);
