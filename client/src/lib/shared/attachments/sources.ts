/**
 * The picker's sources: where each lists its records from, its columns, and how a record of its
 * answer becomes a row and a reference. A source whose tool is not built yet has no reader: it
 * fetches nothing and the picker says so, rather than showing records that do not exist. A tool
 * that lands gives its source a reader here.
 */
import { formatBytes } from '$lib/shared/storage/bytes';
import { cell, searchTextOf, type PickerItem } from './picker-items';

export type SourceKey =
	| 'documents'
	| 'whiteboards'
	| 'contracts'
	| 'meetings'
	| 'observations'
	| 'mail'
	| 'submittals'
	| 'incidents'
	| 'inspections'
	| 'permits'
	| 'method-statements'
	| 'inductions'
	| 'sds'
	| 'equipment'
	| 'site-diary'
	| 'site-messages'
	| 'bookings'
	| 'photos'
	| 'procurement';

/** Local files are not a record source but sit in the same list. */
export type PickerSourceKey = SourceKey | 'upload';

export interface SourcePlace {
	organisationId: string;
	projectId: string;
	/** The photo album being looked into. */
	album?: string | null;
}

export interface PhotoAlbum {
	id: string;
	name: string;
	count?: number;
}

/** What a source's answer gives the picker. */
export interface SourceList {
	items: PickerItem[];
	/** Documents: every revision, for the "All revisions" switch. */
	revisions?: PickerItem[];
	/** Photos: the albums at this level. */
	albums?: PhotoAlbum[];
}

export interface RecordSource {
	key: SourceKey;
	label: string;
	referenceType: string;
	columns: readonly string[];
	path(place: SourcePlace): string;
	/** Reads the source's answer; absent while the source's tool is not built. */
	read?: (answer: Record<string, unknown>) => SourceList;
}

const project = (tail: string) => (place: SourcePlace) => `/api/project/${place.organisationId}/${place.projectId}/${tail}`;
const byIds = (head: string, tail = '') => (place: SourcePlace) => `/api/${head}/${place.organisationId}/${place.projectId}${tail}`;

function records(value: unknown): Record<string, unknown>[] {
	return Array.isArray(value) ? value.filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null) : [];
}

function text(value: unknown): string {
	return value === null || value === undefined ? '' : String(value);
}

/** A register row of the documents tool as a picker row. */
export function documentItem(row: Record<string, unknown>): PickerItem | null {
	const id = text(row.id);
	if (id === '') return null;
	const size = typeof row.size === 'number' ? row.size : undefined;
	const name = text(row.documentName) || text(row.fileName) || id;
	const number = text(row.documentNumber);
	const revision = text(row.revision);
	const contentType = text(row.contentType) || undefined;
	return {
		id,
		cells: [cell(row.documentNumber), cell(row.revision), cell(row.documentName), size === undefined ? '—' : formatBytes(size)],
		searchText: searchTextOf([row.documentName, row.documentNumber, row.fileName, row.revision]),
		reference: {
			referenceType: 'document',
			referenceId: id,
			fileName: name,
			...(size === undefined ? {} : { fileSize: size }),
			...(contentType ? { contentType } : {})
		},
		label: name,
		sublabel: [number, revision && `Rev ${revision}`].filter(Boolean).join(' · ') || undefined
	};
}

/** The documents register answer: current revisions in `documents.data`, every revision in `documents.allDocuments`. */
export function readDocuments(answer: Record<string, unknown>): SourceList {
	const documents = (answer.documents ?? {}) as Record<string, unknown>;
	const rows = (list: unknown) => records(list).flatMap((row) => documentItem(row) ?? []);
	const items = rows(documents.data);
	const all = rows(documents.allDocuments);
	return { items, revisions: all.length > 0 ? all : items };
}

/** A mail of the inbox answer as a picker row, named by its number (or subject). */
export function mailItem(row: Record<string, unknown>): PickerItem | null {
	const id = text(row.id);
	if (id === '' || row.isDraft === true) return null;
	const number = text(row.mailNumber);
	const subject = text(row.subject);
	const type = typeof row.mailType === 'object' && row.mailType !== null ? text((row.mailType as Record<string, unknown>).name) : '';
	const from = text(row.fromName) || text(row.fromEmail);
	const date = text(row.dateCreated).slice(0, 10);
	const name = [number, subject].filter(Boolean).join(' ') || id;
	return {
		id,
		cells: [cell(number), cell(subject), cell(type), cell(from), cell(date)],
		searchText: searchTextOf([number, subject, type, from]),
		reference: { referenceType: 'mail', referenceId: id, fileName: name },
		label: subject || number || id,
		sublabel: [number, from].filter(Boolean).join(' · ') || undefined
	};
}

/** The mail inbox answer: sent mail of the project in `inboxData.items`. */
export function readMail(answer: Record<string, unknown>): SourceList {
	const inbox = (answer.inboxData ?? {}) as Record<string, unknown>;
	return { items: records(inbox.items).flatMap((row) => mailItem(row) ?? []) };
}

export const RECORD_SOURCES: readonly RecordSource[] = [
	{ key: 'documents', label: 'Documents', referenceType: 'document', columns: ['Document No.', 'Rev', 'Title', 'Size'], path: project('documents/register'), read: readDocuments },
	{ key: 'whiteboards', label: 'Whiteboards', referenceType: 'whiteboard', columns: ['Name'], path: (p) => `/api/whiteboard/${p.organisationId}/project/${p.projectId}` },
	{ key: 'contracts', label: 'Contracts', referenceType: 'contract', columns: ['Contract No.', 'Name', 'Type', 'Status'], path: project('contracts/register') },
	{ key: 'meetings', label: 'Meetings', referenceType: 'meeting', columns: ['No.', 'Title', 'Type', 'Date'], path: byIds('meetings') },
	{ key: 'observations', label: 'Observations', referenceType: 'observation', columns: ['No.', 'Description', 'Type', 'Status'], path: byIds('observations') },
	{ key: 'mail', label: 'Mail', referenceType: 'mail', columns: ['Mail No.', 'Subject', 'Type', 'From', 'Date'], path: project('mail/inbox'), read: readMail },
	{ key: 'submittals', label: 'Submittals', referenceType: 'submittal', columns: ['No.', 'Rev', 'Title', 'Type', 'Status'], path: byIds('submittals') },
	{ key: 'incidents', label: 'Incidents', referenceType: 'incident', columns: ['No.', 'Description', 'Type', 'Status'], path: byIds('incidents') },
	{ key: 'inspections', label: 'Inspections', referenceType: 'inspection', columns: ['Plan', 'Template', 'Location', 'Status'], path: byIds('inspections', '/inspections') },
	{ key: 'permits', label: 'Permits', referenceType: 'permit', columns: ['Permit No.', 'Type', 'Status', 'Description'], path: byIds('permits') },
	{ key: 'method-statements', label: 'Method Statements', referenceType: 'method_statement', columns: ['SWMS No.', 'Activity', 'Type', 'Status'], path: byIds('method-statements') },
	{ key: 'inductions', label: 'Inductions', referenceType: 'induction', columns: ['No.', 'Worker', 'Job Title', 'Status'], path: byIds('inductions') },
	{ key: 'sds', label: 'Safety Data Sheets', referenceType: 'sds', columns: ['Product', 'Manufacturer', 'Hazard', 'Status'], path: byIds('sds') },
	{ key: 'equipment', label: 'Equipment', referenceType: 'equipment', columns: ['Category', 'Type', 'Make/Model', 'Rego', 'Status'], path: byIds('equipment') },
	{ key: 'site-diary', label: 'Site Diary', referenceType: 'site_diary', columns: ['Date', 'Submitter', 'Organisation', 'Status'], path: byIds('sitediary') },
	{ key: 'site-messages', label: 'Site Messages', referenceType: 'site_message', columns: ['No.', 'Title', 'Method', 'Status'], path: byIds('site-messages') },
	{ key: 'bookings', label: 'Bookings', referenceType: 'booking', columns: ['No.', 'Title', 'Start', 'End', 'Status'], path: byIds('bookings') },
	{
		key: 'photos',
		label: 'Photos',
		referenceType: 'project-photo',
		columns: ['File Name', 'Description', 'Size', 'Taken'],
		path: (p) => `/api/project/${p.organisationId}/${p.projectId}/photos${p.album ? `?album=${encodeURIComponent(p.album)}` : ''}`
	},
	{
		key: 'procurement',
		label: 'Procurement',
		referenceType: 'procurement',
		columns: ['Pkg No.', 'Title', 'Description'],
		path: (p) => `/api/procurement/packages?organisationId=${encodeURIComponent(p.organisationId)}&projectId=${encodeURIComponent(p.projectId)}`
	}
];

export const UPLOAD_LABEL = 'Local Files';

export const DEFAULT_SOURCES: readonly PickerSourceKey[] = ['documents', 'whiteboards', 'upload'];

/** What a source whose tool is not built yet says in place of its list. */
export function unavailableText(source: Pick<RecordSource, 'label'>): string {
	return `${source.label} cannot be attached yet: this list fills once the ${source.label.toLowerCase()} tool is available.`;
}
