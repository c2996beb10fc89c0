/**
 * The edit sheet's service calls: the document's own record, the choice lists with their levels,
 * the project's author organisations, and saving the metadata.
 */
import { z } from 'zod';
import { call, type ServiceResult } from '$lib/core/service';

const id = z.union([z.string(), z.number()]).transform(String);
const optionalId = z
	.union([z.string(), z.number()])
	.nullish()
	.transform((value) => (value === null || value === undefined ? '' : String(value)));
const optionalText = z
	.string()
	.nullish()
	.transform((value) => value ?? '');

/** A document record as the document details give it. */
export const documentRecord = z.looseObject({
	id,
	documentId: optionalId,
	documentNumber: optionalText,
	title: optionalText,
	typeId: optionalId,
	revision: optionalText,
	revisionDate: z.string().nullish().transform((value) => value ?? null),
	statusId: optionalId,
	disciplineId: optionalId,
	notes: optionalText,
	authorOrganisationId: optionalId,
	fileName: optionalText,
	contentType: z.string().nullish()
});
export type DocumentRecord = z.output<typeof documentRecord>;

export function loadDocumentRecord(documentId: string): Promise<ServiceResult<DocumentRecord>> {
	return call(`/api/documents/${encodeURIComponent(documentId)}`, z.looseObject({ data: documentRecord }), {
		failure: 'Failed to load document details'
	}).then((answer) => (answer.ok ? { ...answer, value: answer.value.data } : answer));
}

const levelledChoice = z.looseObject({ id, name: z.string(), level: z.string().nullish() });
const levelledList = z
	.array(levelledChoice)
	.nullish()
	.transform((list) => list ?? []);
export type LevelledChoice = z.output<typeof levelledChoice>;

const choiceListsAnswer = z.looseObject({
	data: z.looseObject({
		documentTypes: levelledList,
		documentStatuses: levelledList,
		documentDisciplines: levelledList
	})
});

export interface ChoiceLists {
	types: LevelledChoice[];
	statuses: LevelledChoice[];
	disciplines: LevelledChoice[];
}

export async function loadChoiceLists(organisationId: string, projectId: string): Promise<ServiceResult<ChoiceLists>> {
	const answer = await call('/api/documents/templates/load-for-upload', choiceListsAnswer, {
		query: { organisationId, projectId },
		failure: 'Error loading dropdown data'
	});
	if (!answer.ok) return answer;
	const { documentTypes, documentStatuses, documentDisciplines } = answer.value.data;
	return { ...answer, value: { types: documentTypes, statuses: documentStatuses, disciplines: documentDisciplines } };
}

const organisationsAnswer = z.looseObject({
	data: z.array(z.looseObject({ id, name: z.string() }))
});

export async function loadAuthorOrganisations(projectId: string): Promise<ServiceResult<{ id: string; name: string }[]>> {
	const answer = await call('/api/documents/project-user-organisations', organisationsAnswer, {
		query: { projectId },
		failure: 'Error loading project organisations'
	});
	return answer.ok ? { ...answer, value: answer.value.data } : answer;
}

export function saveMetadata(body: Record<string, unknown>): Promise<ServiceResult<unknown>> {
	return call('/api/documents/register', z.unknown(), {
		method: 'POST',
		json: body,
		failure: 'Failed to update document'
	});
}
