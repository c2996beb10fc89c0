/**
 * The markup tool's service calls. Each answers `{ ok, value }` or `{ ok: false, error }` and never
 * throws; what to show afterwards is the caller's business. Every id goes into the path as one
 * encoded segment.
 */
import { z } from 'zod';
import { call, type ServiceResult } from '$lib/core/service';
import type { MarkupChanges, MarkupWriter } from './draft-queue';
import { isMarkupKind, type Markup } from './markup-types';
import type { MentionPerson } from './mentions';

const seg = (value: string) => encodeURIComponent(value);
const text = z.string().nullish();

const authorSchema = z.looseObject({
	id: z.string(),
	firstName: text,
	lastName: text,
	email: text,
	avatarUrl: text,
	avatarStorageKey: text,
	organisation: z.union([z.looseObject({ id: z.string().optional(), name: text }), z.string()]).nullish()
});

export const markupSchema = z.looseObject({
	id: z.string(),
	documentId: z.string(),
	annotationType: z.string().refine(isMarkupKind, 'Unknown markup kind'),
	pageNumber: z.number().int().min(1),
	annotationData: z.record(z.string(), z.unknown()).catch({}),
	content: z.string().nullish().transform((v) => v ?? ''),
	color: z.string().catch('#FF0000'),
	opacity: z.number().catch(100),
	status: z.enum(['active', 'resolved']).catch('active'),
	dateCreated: z.string().optional(),
	dateModified: z.string().optional(),
	createdByUser: authorSchema.nullish(),
	replyCount: z.number().optional(),
	sourceRevisionDocumentId: text,
	sourceRevisionLabel: text,
	canEdit: z.boolean().optional()
});

export type StoredMarkup = Markup & { canEdit?: boolean };

const toMarkup = (value: z.infer<typeof markupSchema>): StoredMarkup => value as unknown as StoredMarkup;

const listAnswer = z.looseObject({ data: z.array(z.unknown()) });
const oneAnswer = z.looseObject({ data: markupSchema });
const doneAnswer = z.looseObject({ success: z.literal(true) });

const annotations = (documentId: string) => `/api/documents/${seg(documentId)}/annotations`;
const annotation = (documentId: string, id: string) => `${annotations(documentId)}/${seg(id)}`;

/** The document's markups; entries that do not read as markups are left out (and logged). */
export async function listMarkups(documentId: string): Promise<ServiceResult<StoredMarkup[]>> {
	const result = await call(annotations(documentId), listAnswer, { failure: 'Failed to load annotations' });
	if (!result.ok) return result;
	const markups: StoredMarkup[] = [];
	for (const entry of result.value.data) {
		const parsed = markupSchema.safeParse(entry);
		if (parsed.success) markups.push(toMarkup(parsed.data));
		else console.warn('[markups] unreadable annotation left out', parsed.error.issues[0]?.message);
	}
	return { ...result, value: markups };
}

export async function createMarkup(markup: Markup): Promise<ServiceResult<StoredMarkup>> {
	const { documentId, annotationType, pageNumber, annotationData, content, color, opacity } = markup;
	const result = await call(annotations(documentId), oneAnswer, {
		method: 'POST',
		json: { documentId, annotationType, pageNumber, annotationData, content, color, opacity },
		failure: 'Failed to create annotation'
	});
	return result.ok ? { ...result, value: toMarkup(result.value.data) } : result;
}

export async function updateMarkup(documentId: string, id: string, changes: MarkupChanges): Promise<ServiceResult<StoredMarkup>> {
	const result = await call(annotation(documentId, id), oneAnswer, { method: 'PUT', json: changes, failure: 'Failed to update annotation' });
	return result.ok ? { ...result, value: toMarkup(result.value.data) } : result;
}

export async function deleteMarkup(documentId: string, id: string): Promise<ServiceResult<unknown>> {
	return call(annotation(documentId, id), doneAnswer, { method: 'DELETE', failure: 'Failed to delete annotation' });
}

export async function setMarkupStatus(documentId: string, id: string, status: 'active' | 'resolved'): Promise<ServiceResult<StoredMarkup>> {
	const result = await call(annotation(documentId, id), oneAnswer, { method: 'PATCH', json: { status }, failure: 'Failed to update annotation status' });
	return result.ok ? { ...result, value: toMarkup(result.value.data) } : result;
}

/** The draft queue's writer for one document: failures are logged and answer null/false. */
export function markupWriter(documentId: string): MarkupWriter {
	const logged = <T>(result: ServiceResult<T>, step: string): T | null => {
		if (result.ok) return result.value;
		console.error(`[markups] ${step} failed:`, result.error);
		return null;
	};
	return {
		remove: async (id) => logged(await deleteMarkup(documentId, id), 'delete') !== null,
		update: async (id, changes) => logged(await updateMarkup(documentId, id, changes), 'update'),
		create: async (markup) => logged(await createMarkup(markup), 'create')
	};
}

export const replySchema = z.looseObject({
	id: z.string(),
	annotationId: z.string(),
	content: z.string(),
	dateCreated: z.string().optional(),
	dateModified: z.string().optional(),
	createdByUser: authorSchema.nullish(),
	canEdit: z.boolean().optional()
});
export type Reply = z.infer<typeof replySchema>;

const replies = (documentId: string, id: string) => `${annotation(documentId, id)}/replies`;

export async function listReplies(documentId: string, id: string): Promise<ServiceResult<Reply[]>> {
	const result = await call(replies(documentId, id), z.looseObject({ data: z.array(replySchema) }), { failure: 'Failed to load comments' });
	return result.ok ? { ...result, value: result.value.data } : result;
}

export async function addReply(documentId: string, id: string, content: string): Promise<ServiceResult<Reply>> {
	const result = await call(replies(documentId, id), z.looseObject({ data: replySchema }), {
		method: 'POST',
		json: { annotationId: id, content },
		failure: 'Failed to add comment'
	});
	return result.ok ? { ...result, value: result.value.data } : result;
}

export async function editReply(documentId: string, id: string, replyId: string, content: string): Promise<ServiceResult<Reply>> {
	const result = await call(`${replies(documentId, id)}/${seg(replyId)}`, z.looseObject({ data: replySchema }), {
		method: 'PUT',
		json: { content },
		failure: 'Failed to update comment'
	});
	return result.ok ? { ...result, value: result.value.data } : result;
}

export async function deleteReply(documentId: string, id: string, replyId: string): Promise<ServiceResult<unknown>> {
	return call(`${replies(documentId, id)}/${seg(replyId)}`, doneAnswer, { method: 'DELETE', failure: 'Failed to delete comment' });
}

const personSchema = z.looseObject({
	organisationUserId: text,
	id: z.string(),
	firstName: text,
	lastName: text,
	email: text
});

/** The project's people who can be mentioned (by organisation user id). */
export async function mentionPeople(organisationId: string, projectId: string): Promise<ServiceResult<MentionPerson[]>> {
	const result = await call(
		`/api/project/${seg(organisationId)}/${seg(projectId)}/directory/people`,
		z.looseObject({ directory: z.array(personSchema) }),
		{ failure: 'Failed to load people' }
	);
	if (!result.ok) return result;
	const people: MentionPerson[] = [];
	for (const p of result.value.directory) {
		const id = p.organisationUserId ?? p.id;
		const name = [p.firstName, p.lastName].filter(Boolean).join(' ').trim() || p.email || 'Unknown';
		if (!people.some((known) => known.id === id)) people.push({ id, name, email: p.email ?? null });
	}
	return { ...result, value: people };
}

/** Document ids of the numbers found (numbers not found are not in the answer). */
export async function findByNumber(projectId: string, numbers: string[]): Promise<Record<string, string> | null> {
	const result = await call('/api/documents/find-by-number', z.looseObject({ results: z.record(z.string(), z.looseObject({ id: z.string() })) }), {
		method: 'POST',
		json: { documentNumbers: numbers, projectId },
		failure: 'Failed to look up document numbers'
	});
	if (!result.ok) return null;
	return Object.fromEntries(Object.entries(result.value.results).map(([n, d]) => [n, d.id]));
}

export const projectDocSchema = z.looseObject({
	id: z.string(),
	documentNumber: text,
	title: text,
	fileName: text,
	revision: text
});
export type ProjectDoc = z.infer<typeof projectDocSchema>;

/** The project's PDFs (current revisions), all groups in one list. */
export async function projectPdfs(projectId: string): Promise<ServiceResult<ProjectDoc[]>> {
	const result = await call('/api/documents/project-documents', z.looseObject({ data: z.record(z.string(), z.array(projectDocSchema)) }), {
		query: { projectId },
		failure: 'Failed to load documents'
	});
	return result.ok ? { ...result, value: Object.values(result.value.data).flat() } : result;
}
