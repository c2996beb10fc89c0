/** The project's member organisations register: the organisations its people belong to. */
import type { RegisterColumn } from '$lib/shared/register/engine';
import { renderComponent } from '$lib/shared/register/cells/render';
import DateCell from '$lib/shared/register/cells/DateCell.svelte';
import OrganisationCell from '$lib/shared/register/cells/OrganisationCell.svelte';
import type { MemberOrganisation } from './directory-data';

export const MEMBER_ORGANISATIONS = {
	title: 'Member Organisations',
	description: 'View organisations that project members belong to.',
	tableKey: 'member-organisations',
	exportFileName: 'member-organisations',
	searchColumn: 'name'
} as const;

export function memberCountText(count: number): string {
	return count === 1 ? '1 member' : `${count} members`;
}

export function memberOrganisationColumns(openOrganisation: (organisation: MemberOrganisation) => void): RegisterColumn<MemberOrganisation>[] {
	return [
		{
			accessorKey: 'name',
			header: 'Name',
			cell: ({ row }) =>
				renderComponent(OrganisationCell, {
					name: row.original.name,
					logoUrl: row.original.logoUrl,
					onclick: () => openOrganisation(row.original)
				})
		},
		{ accessorKey: 'accountingLink', header: 'Accounting' },
		{
			accessorKey: 'memberCount',
			header: 'Project Members',
			cell: ({ row }) => memberCountText(row.original.memberCount)
		},
		{
			accessorKey: 'dateCreated',
			header: 'Joined',
			sortFn: 'instant',
			cell: ({ row }) => renderComponent(DateCell, { value: row.original.dateCreated })
		}
	];
}
