/**
 * The project directory register: who takes part in the project, from which organisation, with
 * which template and how far their induction is. Inducted workers are hidden until shown.
 */
import type { RegisterColumn } from '$lib/shared/register/engine';
import type { RegisterBulkAction } from '$lib/shared/register/register-state.svelte';
import { renderComponent } from '$lib/shared/register/cells/render';
import StatusCell from '$lib/shared/register/cells/StatusCell.svelte';
import { inductionLabel, type DirectoryRow } from './directory-data';
import { avatarColumn, joinedColumn, nameColumn, organisationColumn, templateColumn } from './people-columns';

export const PROJECT_DIRECTORY = {
	title: 'Project Directory',
	description: 'View members of this project.',
	tableKey: 'project-directory',
	exportFileName: 'project-directory',
	searchColumn: 'name'
} as const;

export function projectDirectoryColumns(open: {
	person: (person: DirectoryRow) => void;
	organisation: (person: DirectoryRow) => void;
}): RegisterColumn<DirectoryRow>[] {
	return [
		avatarColumn,
		nameColumn({ header: 'User', withEmail: true, onOpen: open.person }),
		{ accessorKey: 'jobTitle', header: 'Job Title' },
		organisationColumn(open.organisation),
		{ accessorKey: 'discipline', header: 'Discipline' },
		templateColumn,
		joinedColumn,
		{
			id: 'inductionStatus',
			accessorFn: (person) => inductionLabel(person.inductionStatus) || null,
			header: 'Induction',
			cell: ({ row }) =>
				renderComponent(StatusCell, { status: row.original.inductionStatus ?? null, label: inductionLabel(row.original.inductionStatus) })
		}
	];
}

export function projectDirectoryActions(remove: (people: DirectoryRow[]) => void): RegisterBulkAction<DirectoryRow>[] {
	return [{ label: 'Delete', run: remove }];
}
