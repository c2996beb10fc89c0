import { loadProjectCandidates } from '$lib/directory/adding/add-people.svelte';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params }) => loadProjectCandidates(params.organisationId, params.projectId);
