/**
 * The upload page's service calls. Each returns `{ ok, value }` or `{ ok: false, error }` with the
 * page's own failure text (or the service's), never throws, and leaves what to show to the caller.
 */
import { z } from 'zod';
import { call, loadPage, type ServiceResult } from '$lib/core/service';
import type { ExtractionPatterns } from './extraction-patterns';

const segment = (value: string) => encodeURIComponent(value);
const id = z.union([z.string(), z.number()]).transform(String);
const optionalId = z
	.union([z.string(), z.number()])
	.nullish()
	.transform((value) => (value === null || value === undefined ? '' : String(value)));

export interface UploadPageData {
	hasDocumentSettings: boolean;
	hasOrgTemplates: boolean;
}

const uploadPageSchema = z.looseObject({
	hasDocumentSettings: z.boolean().nullish().transform((value) => value ?? true),
	hasOrgTemplates: z.boolean().nullish().transform((value) => value ?? false)
});

export function uploadPagePath(organisationId: string, projectId: string): string {
	return `/api/project/${segment(organisationId)}/${segment(projectId)}/documents/upload`;
}

/** The page data; a failed load assumes settings exist, so the page stays usable. */
export async function loadUploadPage(existing: object | null, organisationId: string, projectId: string): Promise<UploadPageData> {
	const result = await loadPage(existing, {
		path: uploadPagePath(organisationId, projectId),
		schema: uploadPageSchema,
		defaults: { hasDocumentSettings: true, hasOrgTemplates: false }
	});
	return result.data;
}

export interface ProvisionalRecord {
	registerId: string;
	organisationUserId: string;
}

const provisionalAnswer = z.looseObject({
	data: z.looseObject({ id: optionalId, registerId: optionalId, organisationUserId: optionalId })
});

/** The provisional record of a stored file: "DOC-{entry id}", titled by its file name, revision "1". */
export async function createProvisionalRecord(request: {
	documentId: string;
	entryId: string;
	fileName: string;
	organisationId: string;
}): Promise<ServiceResult<ProvisionalRecord>> {
	const result = await call('/api/documents/register/create', provisionalAnswer, {
		method: 'POST',
		json: {
			documentId: request.documentId,
			documentNumber: `DOC-${request.entryId}`,
			title: request.fileName,
			revision: '1',
			discipline: 'General',
			organisationId: request.organisationId,
			// Provisional: it enters the register only when the user registers it.
			registered: 0
		},
		failure: 'Upload failed'
	});
	if (!result.ok) return result;
	const { id: recordId, registerId, organisationUserId } = result.value.data;
	return { ...result, value: { registerId: registerId || recordId, organisationUserId } };
}

const typedAnswer = z.looseObject({ type: z.string().nullish(), message: z.string().nullish() });
const successType = z.looseObject({ type: z.literal('success'), message: z.string().nullish() });

export interface GridSaveOutcome {
	type: 'success' | 'partial';
	message: string;
	failedIds: string[];
}

const gridAnswer = typedAnswer.extend({
	details: z
		.looseObject({ failed: z.number().nullish(), failedIds: z.array(id).nullish() })
		.nullish()
});

/** Saves changed grid rows in one request; "partial" names the rows that failed. */
export async function saveGridRows(rows: readonly Record<string, unknown>[]): Promise<ServiceResult<GridSaveOutcome>> {
	const result = await call('/api/documents/register-gridview', gridAnswer, {
		method: 'POST',
		json: rows,
		failure: 'Failed to save changes'
	});
	if (!result.ok) return result;
	const { type, message, details } = result.value;
	if (type !== 'success' && type !== 'partial') {
		return { ok: false, status: result.status, cause: 'refused', error: 'Failed to save changes', fieldErrors: {}, answer: null };
	}
	return { ...result, value: { type, message: message ?? '', failedIds: details?.failedIds ?? [] } };
}

export function bulkUpdate(body: Record<string, unknown>): Promise<ServiceResult<unknown>> {
	return call('/api/documents/bulk-update', successType, { method: 'POST', json: body, failure: 'Failed to update documents' });
}

export interface ProcessOutcome {
	data: unknown;
	matchedExisting: boolean;
	matchedDocumentNumber: string;
	matchedRevision: string;
}

const processAnswer = z.looseObject({
	success: z.literal(true),
	data: z.unknown(),
	matchedExisting: z.boolean().nullish(),
	matchedDocumentNumber: z.union([z.string(), z.number()]).nullish(),
	matchedRevision: z.union([z.string(), z.number()]).nullish()
});

/** Asks the service to read the document's PDF; closing the request (the signal) stops it there too. */
export async function processDocument(
	documentId: string,
	patterns: ExtractionPatterns | null,
	signal: AbortSignal
): Promise<ServiceResult<ProcessOutcome>> {
	const result = await call(`/api/documents/${segment(documentId)}/process`, processAnswer, {
		method: 'POST',
		json: patterns ? { patterns } : {},
		failure: 'Failed to process document',
		signal
	});
	if (!result.ok) return result;
	const answer = result.value;
	return {
		...result,
		value: {
			data: answer.data,
			matchedExisting: answer.matchedExisting === true,
			matchedDocumentNumber: answer.matchedDocumentNumber == null ? '' : String(answer.matchedDocumentNumber),
			matchedRevision: answer.matchedRevision == null ? '' : String(answer.matchedRevision)
		}
	};
}

export function updateChoiceFields(
	documentId: string,
	fields: { typeId?: string; disciplineId?: string; statusId?: string }
): Promise<ServiceResult<unknown>> {
	return call(`/api/documents/${segment(documentId)}/update-fields`, z.unknown(), {
		method: 'PATCH',
		json: fields,
		failure: 'Failed to set document fields'
	});
}

export function registerDocuments(documentIds: readonly string[]): Promise<ServiceResult<unknown>> {
	return call('/api/documents/register-status', successType, {
		method: 'POST',
		json: { documentIds },
		failure: 'Failed to register documents'
	});
}

export function moveToTemporary(documentIds: readonly string[]): Promise<ServiceResult<unknown>> {
	return call('/api/documents/temp-status', successType, {
		method: 'POST',
		json: { documentIds },
		failure: 'Failed to save in temporary files'
	});
}

/**
 * Deletes a document: the service removes its stored file (under the key it holds, never one made
 * up here) and its record as one unit, so neither is left behind without the other.
 */
export function deleteDocument(documentId: string): Promise<ServiceResult<unknown>> {
	return call(`/api/documents/${segment(documentId)}`, z.unknown(), { method: 'DELETE', failure: 'Failed to delete document' });
}
