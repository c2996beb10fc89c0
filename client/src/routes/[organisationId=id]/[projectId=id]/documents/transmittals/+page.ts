import { loadPage } from '$lib/core/service';
import {
	EMPTY_TRANSMITTALS,
	transmittalsAnswerSchema,
	transmittalsDataPath
} from '$lib/documents/transmittals/transmittal-matrix';
import type { PageLoad } from './$types';

export const load: PageLoad = async ({ params, url }) => {
	const result = await loadPage(null, {
		path: transmittalsDataPath(params.organisationId, params.projectId, url.searchParams),
		schema: transmittalsAnswerSchema,
		defaults: { ...EMPTY_TRANSMITTALS }
	});
	return { transmittals: result.data };
};
