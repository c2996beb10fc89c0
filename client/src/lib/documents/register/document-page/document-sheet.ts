/**
 * The document record sheet: a register document on one page, with its own absolute link as the
 * QR code, drawn from the document page's data.
 */
import { formatRegisterDate } from '$lib/shared/format/dates';
import { projectPageLink } from '$lib/shared/public-links/public-links';
import type { RecordSheet } from '$lib/shared/record-sheet/sheet-layout';
import { sanitiseName, sheetFileName } from '$lib/shared/record-sheet/sheet-text';
import { isTemporary, personName, type DocumentPageData } from './document-page-data';

export interface DocumentSheetInput {
	base: string;
	organisationId: string;
	projectId: string;
	data: DocumentPageData;
	now: Date;
}

/** The sheet and its file name "Document_{number, else title, sanitised}_{UTC date}.pdf". */
export function documentSheet(input: DocumentSheetInput): { sheet: RecordSheet; fileName: string } {
	const entry = input.data.document;
	if (!entry) throw new Error('There is no document to export');
	const metadata = entry.metadata;
	const number = metadata.documentNumber?.trim() || '';
	const title = metadata.title?.trim() || entry.document.fileName?.trim() || '';
	const date = (value: string | null | undefined) => formatRegisterDate(value, 'medium');
	const revisions = [entry, ...input.data.revisions.filter((revision) => revision.document.id !== entry.document.id)];

	const sheet: RecordSheet = {
		title: number || title || 'Document',
		subtitle: number ? title : null,
		subtitleSize: 12,
		advance: { afterTitle: 12, afterSubtitle: 8, beforeSections: 10 },
		link: projectPageLink(input.base, input.organisationId, input.projectId, 'documents', entry.document.id),
		sections: [
			{
				kind: 'key-value',
				title: 'Document Details',
				rows: [
					{ label: 'Document Number', value: number },
					{ label: 'Title', value: title },
					{ label: 'Revision', value: metadata.revision },
					{ label: 'Revision Date', value: date(metadata.revisionDate) },
					{ label: 'Status', value: isTemporary(entry) ? 'Temporary - Not Registered' : metadata.status },
					{ label: 'Discipline', value: metadata.discipline },
					{ label: 'Type', value: metadata.type },
					{ label: 'File Name', value: entry.document.fileName, ifSet: true },
					{ label: 'Author', value: personName(entry.author), ifSet: true },
					{ label: 'Organisation', value: entry.authorOrganisation?.name, ifSet: true },
					{ label: 'Created', value: date(metadata.dateCreated) },
					{ label: 'Modified', value: date(metadata.dateModified), ifSet: true },
					{ label: 'Notes', value: metadata.notes, ifSet: true }
				]
			},
			{
				kind: 'table',
				title: 'Revisions',
				headings: ['Revision', 'Title', 'Status', 'Date'],
				widths: { 0: 25, 3: 35 },
				rows: revisions.map((revision) => [
					revision.metadata.revision,
					revision.metadata.title || revision.document.fileName,
					revision.metadata.status,
					date(revision.metadata.revisionDate || revision.metadata.dateCreated)
				])
			}
		]
	};
	return { sheet, fileName: sheetFileName('Document', sanitiseName(number || title || 'Document'), input.now) };
}
