/**
 * The document register's columns, in order: selection, file type, number, title, revision,
 * status, discipline, created by, organisation, date modified, revision date, type, size and the
 * row menu. What a click does comes in as callbacks, so the declaration stays data.
 */
import { constructFilterFn } from '@tanstack/table-core';
import type { RegisterColumn } from '$lib/shared/register/engine';
import { aggregationFn_sum } from '@tanstack/table-core';
import { valueFilter } from '$lib/shared/register/engine';
import { renderComponent } from '$lib/shared/register/cells/render';
import BytesCell from '$lib/shared/register/cells/BytesCell.svelte';
import DateCell from '$lib/shared/register/cells/DateCell.svelte';
import OrganisationCell from '$lib/shared/register/cells/OrganisationCell.svelte';
import PersonCell from '$lib/shared/register/cells/PersonCell.svelte';
import StatusCell from '$lib/shared/register/cells/StatusCell.svelte';
import { toneOf, type Tone } from '$lib/shared/ui/status-tones';
import DocumentNumberCell from './cells/DocumentNumberCell.svelte';
import DocumentRowMenu, { type RowMenuActions } from './cells/DocumentRowMenu.svelte';
import DocumentTitleCell from './cells/DocumentTitleCell.svelte';
import FileTypeIcon from './cells/FileTypeIcon.svelte';
import RevisionCell from './cells/RevisionCell.svelte';
import { documentLabel, type RegisterRow, type RevisionEntry } from './document-rows';
import { documentSearch, UNLISTED_STATUS_TONE } from './document-register';

/** What the register's meta carries to the cells. */
export interface DocumentRegisterMeta {
	revisionHistory: Readonly<Record<string, readonly RevisionEntry[]>>;
	showAllRevisions: boolean;
	statusTones: Readonly<Record<string, Tone>>;
	[key: string]: unknown;
}

export interface DocumentColumnCallbacks {
	open: (row: RegisterRow) => void;
	person: (row: RegisterRow) => void;
	organisation: (row: RegisterRow) => void;
	documentHref: (id: string) => string;
	menu: (row: RegisterRow) => RowMenuActions;
}

function metaOf(table: { options: { meta?: unknown } }): DocumentRegisterMeta {
	return (table.options.meta ?? {}) as DocumentRegisterMeta;
}

/** The tone of a status: the project's style for it, else "default". */
function statusTone(meta: DocumentRegisterMeta, status: string): Tone {
	const tones = meta.statusTones ?? {};
	const key = status.trim().toLowerCase();
	return Object.hasOwn(tones, key) ? toneOf(tones, status) : UNLISTED_STATUS_TONE;
}

/** A value list matches names; typed text matches the name or the e-mail. */
const authorFilter = constructFilterFn({
	filter: (value: unknown, filterValue: unknown, row, columnId) => {
		if (typeof filterValue !== 'string') return valueFilter.filter(value, filterValue, row, columnId);
		const author = (row.original as RegisterRow).author;
		const needle = filterValue.toLowerCase();
		return [author?.name, author?.email].some((text) => (text ?? '').toLowerCase().includes(needle));
	},
	autoRemove: valueFilter.autoRemove,
	resolveFilterValue: valueFilter.resolveFilterValue
});

const fixed = { enableSorting: false, enableHiding: false, enableColumnFilter: false, enableGrouping: false } as const;

export function documentColumns(on: DocumentColumnCallbacks): RegisterColumn<RegisterRow>[] {
	return [
		{
			id: 'fileType',
			header: '',
			size: 36,
			...fixed,
			meta: { label: 'File Type', displayName: 'File Type' },
			cell: ({ row }) => renderComponent(FileTypeIcon, { contentType: row.original.contentType, fileName: row.original.fileName, size: 20 })
		},
		{
			accessorKey: 'documentNumber',
			header: 'Document Number',
			cell: ({ row, table }) =>
				renderComponent(DocumentNumberCell, {
					row: row.original,
					showAllRevisions: metaOf(table).showAllRevisions === true,
					onopen: () => on.open(row.original)
				})
		},
		{
			accessorKey: 'documentName',
			header: 'Document Name',
			minSize: 200,
			filterFn: documentSearch,
			cell: ({ row }) => renderComponent(DocumentTitleCell, { title: row.original.documentName, onopen: () => on.open(row.original) })
		},
		{
			accessorKey: 'revision',
			header: 'Revision',
			cell: ({ row, table }) =>
				renderComponent(RevisionCell, {
					revision: row.original.revision,
					documentId: row.original.id,
					history: metaOf(table).revisionHistory?.[row.original.documentNumber ?? ''] ?? [],
					hrefOf: on.documentHref
				})
		},
		{
			accessorKey: 'status',
			header: 'Status',
			cell: ({ row, table }) => {
				const status = row.original.status;
				return renderComponent(StatusCell, {
					status,
					tones: status ? { [status.trim().toLowerCase()]: statusTone(metaOf(table), status) } : {}
				});
			}
		},
		{ accessorKey: 'discipline', header: 'Discipline' },
		{
			id: 'createdBy',
			accessorFn: (row) => row.author?.name || row.createdBy || '',
			header: 'Created By',
			sortFn: 'personName',
			filterFn: authorFilter,
			cell: ({ row }) =>
				renderComponent(PersonCell, {
					name: row.original.author?.name || row.original.createdBy,
					avatarStorageKey: row.original.author?.avatarStorageKey,
					avatarUrl: row.original.author?.avatarUrl,
					onclick: () => on.person(row.original)
				})
		},
		{
			accessorKey: 'organisation',
			header: 'Organisation',
			cell: ({ row }) =>
				renderComponent(OrganisationCell, {
					name: row.original.organisation,
					logoUrl: row.original.authorOrganisationLogoUrl,
					onclick: row.original.organisation ? () => on.organisation(row.original) : undefined
				})
		},
		{
			accessorKey: 'dateModified',
			header: 'Date Modified',
			sortFn: 'instant',
			cell: ({ row }) => renderComponent(DateCell, { value: row.original.dateModified })
		},
		{
			accessorKey: 'revisionDate',
			header: 'Revision Date',
			sortFn: 'instant',
			cell: ({ row }) => renderComponent(DateCell, { value: row.original.revisionDate })
		},
		{ accessorKey: 'type', header: 'Type' },
		{
			accessorKey: 'size',
			header: 'Size',
			sortFn: 'sizeMissingFirst',
			aggregationFn: aggregationFn_sum,
			cell: ({ row }) => renderComponent(BytesCell, { bytes: row.original.size }),
			aggregatedCell: ({ getValue }) => renderComponent(BytesCell, { bytes: getValue() as number })
		},
		{
			id: 'actions',
			header: '',
			size: 44,
			...fixed,
			cell: ({ row }) => renderComponent(DocumentRowMenu, { actions: on.menu(row.original), label: documentLabel(row.original) })
		}
	];
}
