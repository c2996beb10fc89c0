import { z } from 'zod';
import { permissionTemplateSummary, type PermissionTemplateSummary } from '$lib/core/identity';
import type { ReviewedApplication } from '$lib/core/organisations/user-applications';
import { loadPage } from '$lib/core/service';
import type { PageLoad } from './$types';

const applicationsAnswer = z.looseObject({
	applications: z.array(z.looseObject({ id: z.string() })).optional(),
	permissionTemplates: z.array(permissionTemplateSummary).optional()
});

export const load: PageLoad = async ({ data, params }) =>
	(
		await loadPage(data, {
			path: `/api/organisations/${encodeURIComponent(params.organisationId)}/user-applications`,
			schema: applicationsAnswer,
			defaults: {
				applications: [] as ReviewedApplication[],
				permissionTemplates: [] as PermissionTemplateSummary[]
			}
		})
	).data;
