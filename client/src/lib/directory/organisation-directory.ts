/**
 * The organisation directory register: who belongs to the organisation. Removal is the bulk
 * "Delete" of the register's path.
 */
import type { RegisterColumn } from '$lib/shared/register/engine';
import type { RegisterBulkAction } from '$lib/shared/register/register-state.svelte';
import type { DirectoryRow } from './directory-data';
import { avatarColumn, joinedColumn, nameColumn, organisationColumn, templateColumn } from './people-columns';

export const ORGANISATION_DIRECTORY = {
	title: 'Organisation Directory',
	description: 'View members of this organisation.',
	tableKey: 'organisation-directory',
	exportFileName: 'organisation-directory',
	searchColumn: 'name'
} as const;

export function organisationDirectoryColumns(openPerson: (person: DirectoryRow) => void): RegisterColumn<DirectoryRow>[] {
	return [
		avatarColumn,
		nameColumn({ header: 'Name', withEmail: false, onOpen: openPerson }),
		organisationColumn(),
		templateColumn,
		joinedColumn
	];
}

export function organisationDirectoryActions(remove: (people: DirectoryRow[]) => void): RegisterBulkAction<DirectoryRow>[] {
	return [{ label: 'Delete', run: remove }];
}
