/**
 * The document register's records as the service sends them: the rows (one per document record),
 * the page data (current rows, every revision, the project's statuses and each number's revision
 * history) and the small rules the register reads off a row.
 */
import { z } from 'zod';

const text = z.string().nullish();
/** Ids arrive as UUID strings; a numeric id is read as its text so routes and selections agree. */
const id = z.union([z.string(), z.number()]).transform(String);
const optionalId = z.union([z.string(), z.number()]).nullish().transform((value) => (value == null ? value : String(value)));
/** 1 and true both mean yes; anything else no. */
const flag = z.union([z.boolean(), z.number()]).nullish();

export const documentAuthorSchema = z.looseObject({
	name: z.string().nullish().transform((value) => value ?? ''),
	email: text,
	avatarUrl: text,
	avatarStorageKey: text,
	organisation: text,
	organisationUserId: optionalId
});
export type DocumentAuthor = z.infer<typeof documentAuthorSchema>;

export const registerRowSchema = z.looseObject({
	id,
	documentNumber: text,
	documentName: text,
	fileName: text,
	revision: text,
	status: text,
	discipline: text,
	type: text,
	dateModified: text,
	dateCreated: text,
	revisionDate: text,
	createdBy: text,
	size: z.number().nullish(),
	author: documentAuthorSchema.nullish(),
	organisation: text,
	organisationId: optionalId,
	authorOrganisationId: optionalId,
	authorOrganisationLogoUrl: text,
	projectId: optionalId,
	hasMail: flag,
	hasAnnotations: flag,
	isOlderRevision: flag,
	obsolete: flag,
	contentType: text,
	hasThumbnail: flag,
	thumbnailStorageKey: text,
	thumbnailGeneratedAt: text
});
export type RegisterRow = z.infer<typeof registerRowSchema>;

export const documentStatusSchema = z.looseObject({
	name: z.string(),
	documentStatusStyle: text
});
export type DocumentStatus = z.infer<typeof documentStatusSchema>;

export const revisionEntrySchema = z.looseObject({
	documentId: id,
	revision: text,
	revisionDate: text,
	hasMail: flag
});
export type RevisionEntry = z.infer<typeof revisionEntrySchema>;

export const registerPageDataSchema = z.object({
	documents: z.object({
		data: z.array(registerRowSchema),
		allDocuments: z.array(registerRowSchema).default([])
	}),
	documentStatuses: z.array(documentStatusSchema).default([]),
	revisionHistory: z.record(z.string(), z.array(revisionEntrySchema)).default({})
});
export type RegisterPageData = z.infer<typeof registerPageDataSchema>;

/** The page data when the service gives none. */
export const EMPTY_REGISTER: RegisterPageData = {
	documents: { data: [], allDocuments: [] },
	documentStatuses: [],
	revisionHistory: {}
};

/** The register answer: used when it has `success` and `documents`; without tool settings the page shows the settings panel. */
export const registerAnswerSchema = registerPageDataSchema.extend({
	success: z.literal(true),
	hasDocumentSettings: z.boolean().optional(),
	/** The organisation has document lists the project could switch on (the settings panel offers them). */
	hasOrgTemplates: z.boolean().optional(),
	/** The service's word on uploading: the permission, on a project that is not archived. */
	canUpload: z.boolean().optional()
});

export function isYes(value: boolean | number | null | undefined): boolean {
	return value === true || value === 1;
}

/** The name a document goes by in messages: its number, else its title, else its id. */
export function documentLabel(row: Pick<RegisterRow, 'id' | 'documentNumber' | 'documentName'>): string {
	return row.documentNumber || row.documentName || row.id;
}

/** Whether the row's file is a PDF: by its content type or its name. */
export function isPdf(row: Pick<RegisterRow, 'contentType' | 'fileName'>): boolean {
	return row.contentType === 'application/pdf' || (row.fileName ?? '').toLowerCase().endsWith('.pdf');
}

/** The rows the register shows: current revisions, or every revision with history on. */
export function visibleRows(data: RegisterPageData, showAllRevisions: boolean): RegisterRow[] {
	return showAllRevisions ? data.documents.allDocuments : data.documents.data;
}
