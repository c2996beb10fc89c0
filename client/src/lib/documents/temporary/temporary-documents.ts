/**
 * The temporary documents page's declaration, data and texts: documents parked from the upload
 * page, seen only by their own organisation until they are registered.
 */
import { z } from 'zod';
import { loadPage } from '$lib/core/service';
import { documentStatusSchema, registerRowSchema, revisionEntrySchema } from '$lib/documents/register/document-rows';
import { fillCount, type SimpleBulkDelete } from '$lib/shared/register/engine';

export const TEMPORARY_REGISTER = {
	title: 'Temporary Documents',
	description: "View and manage your project's temporary documents before they are registered.",
	windowTitle: 'Documents | Mavoli',
	tableKey: 'documents-temp',
	exportFileName: 'temporary-documents',
	searchColumn: 'documentName'
} as const;

export const TEMPORARY_DEPENDENCY = 'app:documents-temporary';

const temporaryAnswer = z.looseObject({
	success: z.literal(true),
	data: z.array(registerRowSchema).default([]),
	documentStatuses: z.array(documentStatusSchema).default([]),
	revisionHistory: z.record(z.string(), z.array(revisionEntrySchema)).default({})
});
export type TemporaryPageData = Pick<z.infer<typeof temporaryAnswer>, 'data' | 'documentStatuses' | 'revisionHistory'>;

export function temporaryPath(organisationId: string, projectId: string): string {
	return `/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/documents/temp`;
}

export async function loadTemporary(existing: object | null, organisationId: string, projectId: string): Promise<TemporaryPageData> {
	const result = await loadPage(existing, {
		path: temporaryPath(organisationId, projectId),
		schema: temporaryAnswer,
		defaults: { success: true as const, data: [], documentStatuses: [], revisionHistory: {} }
	});
	const { data, documentStatuses, revisionHistory } = result.data;
	return { data, documentStatuses, revisionHistory };
}

export const registerTexts = {
	title: 'Register Documents',
	body: (n: number) =>
		fillCount(
			'This will register {n} document{s} to the document register. Documents will be assigned appropriate document numbers according to project settings.',
			n
		),
	confirm: (n: number) => fillCount('Register Document{s}', n)
};

/**
 * The bar's "Delete": one DELETE per document, all at once. The service deletes each stored file
 * under the key it holds together with its record.
 */
export const TEMPORARY_DELETE: SimpleBulkDelete = {
	register: 'documents-temp',
	title: 'Are you absolutely sure?',
	text: (n) => fillCount('This action will permanently delete {n} document{s}. This cannot be undone.', n),
	confirm: (n) => fillCount('Delete Document{s}', n),
	busy: 'Deleting...',
	path: (record) => `/api/documents/${encodeURIComponent(String(record.id))}`,
	success: (n) => fillCount('Successfully deleted {n} document{s}', n),
	failure: 'Failed to delete selected documents'
};
