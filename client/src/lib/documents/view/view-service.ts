/**
 * The view page's service calls: the open documents with their revisions, and the project's
 * documents to add another one from.
 */
import { z } from 'zod';
import { call, type ServiceResult } from '$lib/core/service';

const text = z.string().nullish();

export const revisionSchema = z.looseObject({
	id: z.string(),
	documentNumber: text,
	title: text,
	revision: text,
	revisionDate: text,
	dateCreated: text,
	fileName: text,
	contentType: text,
	status: text,
	obsolete: z.boolean().nullish(),
	isCurrent: z.boolean().nullish()
});
export type ViewRevision = z.infer<typeof revisionSchema>;

export const viewDocumentSchema = z.looseObject({
	id: z.string(),
	documentNumber: text,
	title: text,
	fileName: text,
	contentType: text,
	contentLength: z.number().nullish(),
	revision: text,
	revisionDate: text,
	status: text,
	discipline: text,
	type: text,
	obsolete: z.boolean().nullish(),
	isCurrent: z.boolean().nullish(),
	dateCreated: text,
	dateModified: text,
	author: z.looseObject({ firstName: text, lastName: text, email: text }).nullish(),
	authorOrganisation: z.looseObject({ id: z.string(), name: text }).nullish(),
	revisions: z.array(revisionSchema).catch([])
});
export type ViewDocument = z.infer<typeof viewDocumentSchema>;

const viewAnswer = z.looseObject({
	documents: z.array(viewDocumentSchema),
	missingIds: z.array(z.string()).catch([]),
	projectName: text,
	canAnnotate: z.boolean().nullish()
});
export type ViewAnswer = z.infer<typeof viewAnswer>;

export function loadViewDocuments(organisationId: string, projectId: string, ids: readonly string[]): Promise<ServiceResult<ViewAnswer>> {
	return call(`/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/documents/view`, viewAnswer, {
		query: { ids: ids.join(',') },
		failure: 'Failed to load documents'
	});
}

const registerRow = z.looseObject({
	id: z.string(),
	documentNumber: text,
	documentName: text,
	title: text,
	fileName: text,
	revision: text
});
export type RegisterEntry = z.infer<typeof registerRow>;
const registerAnswer = z.looseObject({ documents: z.looseObject({ data: z.array(registerRow) }) });

/** The project's register (current revisions), for "Add Document to View...". */
export async function projectDocuments(organisationId: string, projectId: string): Promise<ServiceResult<RegisterEntry[]>> {
	const result = await call(
		`/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/documents/register`,
		registerAnswer,
		{ failure: 'Failed to load documents' }
	);
	return result.ok ? { ...result, value: result.value.documents.data } : result;
}
