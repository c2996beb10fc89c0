/**
 * The document register's service calls. Each returns `{ ok, value }` or `{ ok: false, error }`
 * with the register's own failure text (or the service's message), never throws, and leaves what
 * to show and reload to the caller.
 */
import { z } from 'zod';
import { call, loadPage, type ServiceResult } from '$lib/core/service';
import { memberOrganisationSchema, type MemberOrganisation } from '$lib/directory/directory-data';
import { saveServiceFile } from '$lib/shared/storage/show';
import { EMPTY_REGISTER, registerAnswerSchema, type RegisterPageData } from './document-rows';

export type DocumentId = string;

const segment = (value: string) => encodeURIComponent(value);

/** The page data's request path. */
export function registerPath(organisationId: string, projectId: string): string {
	return `/api/project/${segment(organisationId)}/${segment(projectId)}/documents/register`;
}

/** Register page data for the route's loader: the service's answer, else empty lists. */
export async function loadRegister(
	existing: object | null,
	organisationId: string,
	projectId: string
): Promise<RegisterPageData & { hasDocumentSettings: boolean; hasOrgTemplates?: boolean; canUpload?: boolean }> {
	const result = await loadPage(existing, {
		path: registerPath(organisationId, projectId),
		schema: registerAnswerSchema,
		defaults: {
			...EMPTY_REGISTER,
			hasDocumentSettings: true,
			hasOrgTemplates: undefined as boolean | undefined,
			canUpload: undefined as boolean | undefined
		}
	});
	return result.data;
}

const messageAnswer = z.looseObject({ success: z.literal(true), message: z.string().nullish() });

export const OBSOLETE_FAILURE_ONE = 'Failed to mark document as obsolete';
export const OBSOLETE_FAILURE_MANY = 'Failed to mark documents as obsolete';

/** Marks documents obsolete; the value is the service's message to show. */
export async function markObsolete(ids: readonly DocumentId[], failure = OBSOLETE_FAILURE_MANY): Promise<ServiceResult<string>> {
	const result = await call('/api/documents/mark-obsolete', messageAnswer, { method: 'POST', json: { documentIds: ids }, failure });
	if (!result.ok) return result;
	const count = ids.length;
	const fallback = `Marked ${count} document${count === 1 ? '' : 's'} as obsolete`;
	return { ...result, value: result.value.message || fallback };
}

const pageCountAnswer = z.looseObject({
	success: z.literal(true),
	data: z.looseObject({ pageCount: z.number(), isPDF: z.boolean() })
});

export async function pageCount(id: DocumentId): Promise<ServiceResult<{ pageCount: number; isPDF: boolean }>> {
	const result = await call(`/api/documents/${segment(id)}/pagecount`, pageCountAnswer, { failure: 'Failed to count pages' });
	return result.ok ? { ...result, value: result.value.data } : result;
}

const detailsAnswer = z.looseObject({ success: z.literal(true), data: z.looseObject({}) });

/** The editable record of a document (`GET /api/documents/{id}`), as the service sends it. */
export async function documentDetails(id: DocumentId, failure = 'Failed to load document details'): Promise<ServiceResult<Record<string, unknown>>> {
	const result = await call(`/api/documents/${segment(id)}`, detailsAnswer, { failure });
	return result.ok ? { ...result, value: result.value.data } : result;
}

export type PublicLinkDays = 7 | 30;

const publicLinkAnswer = z.looseObject({ success: z.literal(true), data: z.looseObject({ token: z.string().min(1) }) });

export async function createPublicLink(request: {
	documentIds: readonly DocumentId[];
	expirationDays: PublicLinkDays;
	projectId: string;
	organisationId: string;
}): Promise<ServiceResult<string>> {
	const result = await call('/api/documents/public-link', publicLinkAnswer, {
		method: 'POST',
		json: request,
		failure: 'Failed to create public link'
	});
	return result.ok ? { ...result, value: result.value.data.token } : result;
}

/** A saved file: where the file went (its name), or why it did not. */
export type SaveResult = { ok: true; name: string } | { ok: false; error: string };

async function save(run: () => Promise<string>, failure: string): Promise<SaveResult> {
	try {
		return { ok: true, name: await run() };
	} catch (error) {
		console.warn(`[documents] ${failure}:`, error);
		return { ok: false, error: failure };
	}
}

export function downloadDocument(id: DocumentId): Promise<SaveResult> {
	return save(() => saveServiceFile(`/api/documents/${segment(id)}/download`, 'document'), 'Failed to download document');
}

export function downloadZip(ids: readonly DocumentId[]): Promise<SaveResult> {
	return save(
		() => saveServiceFile('/api/documents/downloadzip', 'documents.zip', { method: 'POST', json: { documentIds: ids } }),
		'Failed to create ZIP file'
	);
}

export function combinePdfs(ids: readonly DocumentId[]): Promise<SaveResult> {
	return save(
		() => saveServiceFile('/api/documents/combinepdfs', 'combined-documents.pdf', { method: 'POST', json: { documentIds: ids } }),
		'Failed to combine PDFs'
	);
}

const organisationsAnswer = z.looseObject({ organisations: z.array(memberOrganisationSchema) });

/** The project's member organisations, for the organisation card. */
export async function projectOrganisations(organisationId: string, projectId: string): Promise<ServiceResult<MemberOrganisation[]>> {
	const result = await call(`/api/project/${segment(organisationId)}/${segment(projectId)}/directory/organisations`, organisationsAnswer, {
		failure: 'Failed to load organisations'
	});
	return result.ok ? { ...result, value: result.value.organisations.map((entry) => ({ ...entry, id: entry.organisationId })) } : result;
}
