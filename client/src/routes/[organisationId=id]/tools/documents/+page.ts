import { loadToolSettings } from '$lib/shared/tool-settings/tool-settings-data';
import type { PageLoad } from './$types';

export const load: PageLoad = ({ params }) => loadToolSettings({ organisationId: params.organisationId }, 'documents');
