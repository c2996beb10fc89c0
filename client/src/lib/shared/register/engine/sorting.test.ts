import { describe, expect, it } from 'vitest';
import type { RegisterColumn } from './columns';
import { plainRegisterTable } from './plain-table';

interface Row {
	id: string;
	issued: string | null;
	author: { firstName: string; lastName: string } | { name: string };
	size: number | null;
}

const rows: Row[] = [
	{ id: 'a', issued: '2026-03-02 01:00:00', author: { firstName: 'zoe', lastName: 'Adams' }, size: 20 },
	{ id: 'b', issued: '2026-03-02T11:30:00+11:00', author: { name: 'Ben Carter' }, size: null },
	{ id: 'c', issued: null, author: { firstName: 'Amy', lastName: 'Zhu' }, size: 0 },
	{ id: 'd', issued: '2026-01-15', author: { name: 'ann Baker' }, size: 5 }
];

const columns: RegisterColumn<Row>[] = [
	{ accessorKey: 'issued', sortFn: 'instant' },
	{ accessorKey: 'author', sortFn: 'personName' },
	{ accessorKey: 'size', sortFn: 'sizeMissingFirst' }
];

function order(id: string, desc: boolean): string[] {
	const table = plainRegisterTable({ data: rows, columns, getRowId: (row) => row.id, initialState: { sorting: [{ id, desc }] } });
	return table.getRowModel().rows.map((row) => row.id);
}

describe('custom sorts', () => {
	it.each<[string, boolean, string[]]>([
		// "2026-03-02 01:00:00" is UTC (12:00 in Sydney), after 11:30 Sydney time.
		['issued', false, ['c', 'd', 'b', 'a']],
		['issued', true, ['a', 'b', 'd', 'c']],
		// By the name shown, ignoring case: Amy Zhu, ann Baker, Ben Carter, zoe Adams.
		['author', false, ['c', 'd', 'b', 'a']],
		['size', false, ['b', 'c', 'd', 'a']],
		['size', true, ['a', 'd', 'c', 'b']]
	])('%s desc=%s', (id, desc, expected) => {
		expect(order(id, desc)).toEqual(expected);
	});
});
