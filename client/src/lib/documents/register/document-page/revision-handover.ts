/**
 * "Upload New Revision" hands a chosen file and the current document's metadata to the upload
 * page, which opens in revision mode. A file cannot travel in an address or in storage, so it waits
 * here, in memory, until the upload page takes it (once).
 */
import type { DocumentEntry } from './document-page-data';

export interface RevisionHandOver {
	file: File;
	documentId: string;
	documentNumber: string;
	title: string;
	type: string;
	discipline: string;
	status: string;
	authorOrganisationId: string;
	authorOrganisation: string;
	notes: string;
	revision: string;
}

let waiting: RevisionHandOver | null = null;

export function revisionHandOver(entry: DocumentEntry, file: File): RevisionHandOver {
	const metadata = entry.metadata;
	return {
		file,
		documentId: entry.document.id,
		documentNumber: metadata.documentNumber ?? '',
		title: metadata.title ?? '',
		type: metadata.type ?? '',
		discipline: metadata.discipline ?? '',
		status: metadata.status ?? '',
		authorOrganisationId: entry.authorOrganisation?.id ?? '',
		authorOrganisation: entry.authorOrganisation?.name ?? '',
		notes: metadata.notes ?? '',
		revision: metadata.revision ?? ''
	};
}

export function handOverRevision(handOver: RevisionHandOver): void {
	waiting = handOver;
}

/** The waiting hand-over, cleared as it is taken. */
export function takeRevisionHandOver(): RevisionHandOver | null {
	const taken = waiting;
	waiting = null;
	return taken;
}

export function revisionUploadAddress(organisationId: string, projectId: string): string {
	return `/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/documents/upload?mode=revision`;
}

/** "Selected: plan.pdf (1.50 MB)". */
export function selectedFileText(file: { name: string; size: number }): string {
	return `Selected: ${file.name} (${(file.size / (1024 * 1024)).toFixed(2)} MB)`;
}
