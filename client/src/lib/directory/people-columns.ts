/**
 * The columns the directory's people registers share. Each register picks and orders them in its
 * own declaration file; the callbacks open the person and organisation cards.
 */
import { constructFilterFn } from '@tanstack/table-core';
import type { RegisterColumn } from '$lib/shared/register/engine';
import { valueFilter } from '$lib/shared/register/engine';
import { renderComponent } from '$lib/shared/register/cells/render';
import DateCell from '$lib/shared/register/cells/DateCell.svelte';
import OrganisationCell from '$lib/shared/register/cells/OrganisationCell.svelte';
import Picture from './cards/Picture.svelte';
import NameCell from './NameCell.svelte';
import { personPicture, type DirectoryRow } from './directory-data';

/** Fields the search box looks in. */
function searchText(person: DirectoryRow): string {
	return [person.name, person.email, person.jobTitle, person.organisationName].filter(Boolean).join('\n').toLowerCase();
}

/** The search box's text matches the name, e-mail, job title or organisation; a value list matches names. */
export const personSearch = constructFilterFn({
	filter: (value: unknown, filterValue: unknown, row, columnId) => {
		if (typeof filterValue !== 'string') return valueFilter.filter(value, filterValue, row, columnId);
		return searchText(row.original as DirectoryRow).includes(filterValue.toLowerCase());
	},
	autoRemove: valueFilter.autoRemove
});

const fixed = { enableSorting: false, enableHiding: false, enableColumnFilter: false, enableGrouping: false } as const;

export const avatarColumn: RegisterColumn<DirectoryRow> = {
	id: 'avatar',
	header: '',
	size: 48,
	...fixed,
	cell: ({ row }) => renderComponent(Picture, { src: personPicture(row.original), name: row.original.name })
};

export function nameColumn(options: { header: string; withEmail: boolean; onOpen: (person: DirectoryRow) => void }): RegisterColumn<DirectoryRow> {
	return {
		accessorKey: 'name',
		header: options.header,
		filterFn: personSearch,
		meta: { displayName: options.header },
		cell: ({ row }) =>
			renderComponent(NameCell, {
				name: row.original.name,
				email: options.withEmail ? row.original.email : null,
				onclick: () => options.onOpen(row.original)
			})
	};
}

export function organisationColumn(onOpen?: (person: DirectoryRow) => void): RegisterColumn<DirectoryRow> {
	return {
		id: 'organisationName',
		accessorFn: (person) => person.organisationName ?? 'No Organisation',
		header: 'Organisation',
		cell: ({ row }) =>
			renderComponent(OrganisationCell, {
				name: row.original.organisationName ?? 'No Organisation',
				logoUrl: row.original.organisationLogoUrl,
				onclick: onOpen && row.original.organisationId ? () => onOpen(row.original) : undefined
			})
	};
}

export const templateColumn: RegisterColumn<DirectoryRow> = {
	accessorKey: 'permissionTemplateName',
	header: 'Permission Template',
	meta: { type: 'multiOption' }
};

export const joinedColumn: RegisterColumn<DirectoryRow> = {
	accessorKey: 'dateCreated',
	header: 'Joined',
	sortFn: 'instant',
	cell: ({ row }) => renderComponent(DateCell, { value: row.original.dateCreated })
};
