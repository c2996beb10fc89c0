import { describe, expect, it } from 'vitest';
import { columnLabel, columnMenuLabel, exportHeading, hasFilterBox, type NamedColumn } from './columns';

const sortableHeader = () => 'drawn header';

describe('column names', () => {
	it.each<[NamedColumn, string, string, string]>([
		// column, filter/group/chip label, column menu label, export heading
		[{ accessorKey: 'status', header: 'Status' }, 'Status', 'Status', 'Status'],
		[{ accessorKey: 'permitTypeName', header: sortableHeader }, 'Permit Type Name', 'PermitTypeName', 'permitTypeName'],
		[
			{ accessorKey: 'author', header: sortableHeader, meta: { label: 'Author', displayName: 'Written by' } },
			'Author',
			'Author',
			'Written by'
		],
		[{ accessorKey: 'owner', header: sortableHeader, meta: { label: 'Owner' } }, 'Owner', 'Owner', 'Owner'],
		[{ id: 'dateCreated', header: sortableHeader }, 'Date Created', 'Date', 'dateCreated'],
		[{ id: 'dateCreated', header: sortableHeader, meta: { label: 'Created' } }, 'Date Created', 'Created', 'Created']
	])('%o is "%s" / "%s" / "%s"', (column, label, menu, heading) => {
		expect(columnLabel(column)).toBe(label);
		expect(columnMenuLabel(column)).toBe(menu);
		expect(exportHeading(column)).toBe(heading);
	});

	it.each([
		[{ accessorKey: 'title' }, true],
		[{ accessorKey: 'title', enableColumnFilter: false }, false],
		[{ id: 'select' }, false],
		[{ id: 'actions' }, false],
		[{ accessorKey: 'size' }, false],
		[{ accessorKey: 'dateModified' }, false],
		[{ accessorKey: 'memberCount' }, false],
		[{ accessorKey: 'logoUrl' }, false]
	])('filter box for %o: %s', (column, expected) => {
		expect(hasFilterBox(column)).toBe(expected);
	});
});
