/**
 * The inbox and drafts registers' columns: selection, number (or "Draft"), content (subject and
 * message searched together), date, sender, organisation, recipients (filtered by name or e-mail),
 * inbound/outbound, status and the row menu.
 */
import { constructFilterFn } from '@tanstack/table-core';
import { valueFilter, type RegisterColumn } from '$lib/shared/register/engine';
import { renderComponent } from '$lib/shared/register/cells/render';
import DateCell from '$lib/shared/register/cells/DateCell.svelte';
import OrganisationCell from '$lib/shared/register/cells/OrganisationCell.svelte';
import PersonCell from '$lib/shared/register/cells/PersonCell.svelte';
import StatusCell from '$lib/shared/register/cells/StatusCell.svelte';
import type { Tone } from '$lib/shared/ui/status-tones';
import { contentText, NO_STATUS, recipientNames, recipientsMatch, type InboxRow } from '../mail-data';
import MailContentCell from './cells/MailContentCell.svelte';
import MailRowMenu, { type MailMenuEntry } from './cells/MailRowMenu.svelte';

export interface MailColumnCallbacks {
	href: (row: InboxRow) => string;
	person: (row: InboxRow) => void;
	menu: (row: InboxRow) => MailMenuEntry[];
	tone: (row: InboxRow) => Tone;
}

// Kept per row: a keystroke re-filters every row.
const contents = new WeakMap<object, string>();

export function rowContent(row: InboxRow): string {
	let text = contents.get(row);
	if (text === undefined) {
		text = contentText(row);
		contents.set(row, text);
	}
	return text;
}

/** The content column: typed text is searched in subject and message, a value list matches subjects. */
export const contentFilter = constructFilterFn({
	filter: (value: unknown, filterValue: unknown, row, columnId) => {
		if (typeof filterValue !== 'string') return valueFilter.filter(value, filterValue, row, columnId);
		return rowContent(row.original as InboxRow).includes(filterValue.toLowerCase());
	},
	autoRemove: valueFilter.autoRemove,
	resolveFilterValue: valueFilter.resolveFilterValue
});

export const recipientsFilter = constructFilterFn({
	filter: (_value: unknown, filterValue: unknown, row) => recipientsMatch(row.original as InboxRow, filterValue),
	autoRemove: valueFilter.autoRemove,
	resolveFilterValue: valueFilter.resolveFilterValue
});

const fixed = { enableSorting: false, enableHiding: false, enableColumnFilter: false, enableGrouping: false } as const;

export function mailColumns(on: MailColumnCallbacks): RegisterColumn<InboxRow>[] {
	return [
		{
			id: 'mailNumber',
			accessorFn: (row) => (row.isDraft || !row.mailNumber ? 'Draft' : row.mailNumber),
			header: 'Mail Number'
		},
		{
			id: 'content',
			accessorFn: (row) => row.subject,
			header: 'Content',
			minSize: 280,
			filterFn: contentFilter,
			enableSorting: false,
			cell: ({ row }) => renderComponent(MailContentCell, { row: row.original, href: on.href(row.original) })
		},
		{
			accessorKey: 'dateCreated',
			header: 'Date',
			// The service writes every mail date as an ISO instant in UTC, which sorts as text; reading
			// each one as a date in every comparison is far too slow for a large inbox.
			sortFn: 'basic',
			cell: ({ row }) => renderComponent(DateCell, { value: row.original.dateCreated })
		},
		{
			id: 'from',
			accessorFn: (row) => row.fromName || row.fromEmail,
			header: 'From',
			sortFn: 'personName',
			cell: ({ row }) =>
				renderComponent(PersonCell, {
					name: row.original.fromName || row.original.fromEmail,
					avatarStorageKey: row.original.fromUser?.avatarStorageKey,
					avatarUrl: row.original.fromUser?.avatarUrl,
					onclick: () => on.person(row.original)
				})
		},
		{
			id: 'organisation',
			accessorFn: (row) => row.fromOrganisation,
			header: 'Organisation',
			cell: ({ row }) => renderComponent(OrganisationCell, { name: row.original.fromOrganisation })
		},
		{
			id: 'recipients',
			accessorFn: (row) => recipientNames(row),
			header: 'Recipients',
			enableSorting: false,
			filterFn: recipientsFilter,
			meta: { isMultiValue: true, getDisplayValues: (value: unknown) => (Array.isArray(value) ? value.map(String) : []) },
			cell: ({ row }) => recipientNames(row.original).join(', ') || '—'
		},
		{
			id: 'type',
			accessorFn: (row) => (row.type === 'outbound' ? 'Outbound' : 'Inbound'),
			header: 'Type'
		},
		{
			id: 'status',
			accessorFn: (row) => row.status?.name ?? NO_STATUS,
			header: 'Status',
			cell: ({ row }) => {
				const name = row.original.status?.name ?? NO_STATUS;
				return renderComponent(StatusCell, { status: name, tones: { [name.trim().toLowerCase()]: on.tone(row.original) } });
			}
		},
		{
			id: 'actions',
			header: '',
			size: 44,
			...fixed,
			cell: ({ row }) => renderComponent(MailRowMenu, { entries: on.menu(row.original), label: row.original.subject || row.original.id })
		}
	];
}
