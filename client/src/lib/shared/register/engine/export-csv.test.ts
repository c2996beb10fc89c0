import { describe, expect, it } from 'vitest';
import type { RegisterColumn } from './columns';
import { csvBlob, csvField, csvText, exportColumns, exportRows } from './export-csv';
import { plainRegisterTable } from './plain-table';

describe('CSV fields', () => {
	it.each<[unknown, string]>([
		['plain', 'plain'],
		['Smith, Jones', '"Smith, Jones"'],
		['the "big" pump', '"the ""big"" pump"'],
		['line one\nline two', '"line one\nline two"'],
		['carriage\rreturn', '"carriage\rreturn"'],
		[42, '42'],
		[-3.5, '-3.5'],
		[true, 'true'],
		[null, ''],
		[undefined, ''],
		[{ name: 'Acme' }, '"{""name"":""Acme""}"'],
		[['a', 'b'], '"[""a"",""b""]"']
	])('%j is written %s', (value, field) => {
		expect(csvField(value)).toBe(field);
	});

	it('writes a date as a local date', () => {
		const date = new Date(2026, 6, 1, 9);
		expect(csvField(date)).toBe(date.toLocaleDateString());
	});

	it.each<[string, string]>([
		['=HYPERLINK("http://x","y")', `"'=HYPERLINK(""http://x"",""y"")"`],
		['+61 2 9999 0000', "'+61 2 9999 0000"],
		['-2+3', "'-2+3"],
		['@SUM(A1:A9)', "'@SUM(A1:A9)"],
		['\tindented', "'\tindented"],
		['\rreturn', `"'\rreturn"`],
		['-12.5', '-12.5'],
		['+7', '+7'],
		['a=b', 'a=b']
	])('guards typed text %j as %s', (value, field) => {
		expect(csvField(value)).toBe(field);
	});

	it('starts with a byte-order mark and separates lines with line feeds', () => {
		const text = csvText(['Number', 'Title'], [['D-001', 'Pump, north'], ['D-002', 'Valve']]);
		expect(text).toBe('\uFEFFNumber,Title\nD-001,"Pump, north"\nD-002,Valve');
		expect(csvBlob(text).type).toBe('text/csv;charset=utf-8;');
	});
});

interface Doc {
	id: string;
	number: string;
	status: string;
	discipline: string;
	size: number;
	author: { name: string };
}

const docs: Doc[] = [
	{ id: '1', number: 'D-003', status: 'Open', discipline: 'Civil', size: 30, author: { name: 'Ann' } },
	{ id: '2', number: 'D-001', status: 'Closed', discipline: 'Civil', size: 10, author: { name: 'Bob' } },
	{ id: '3', number: 'D-002', status: 'Open', discipline: 'Electrical', size: 20, author: { name: 'Cy' } },
	{ id: '4', number: 'D-004', status: 'Open', discipline: 'Civil', size: 40, author: { name: 'Di' } }
];

const drawn = () => 'drawn';
const columns: RegisterColumn<Doc>[] = [
	{ id: 'select', header: drawn },
	{ accessorKey: 'number', header: 'Number' },
	{ accessorKey: 'status', header: drawn, filterFn: 'value', meta: { displayName: 'Status' } },
	{ accessorKey: 'discipline', header: 'Discipline' },
	{ id: 'authorName', accessorFn: (doc) => doc.author.name, header: drawn, meta: { label: 'Author' } },
	{ accessorKey: 'size', header: 'Size', aggregationFn: 'sum' },
	{ id: 'actions', header: drawn }
];

describe('export rows', () => {
	it('exports the filtered records in load order, one line each, while sorted and grouped', () => {
		const table = plainRegisterTable({
			data: docs,
			columns,
			getRowId: (doc) => doc.id,
			initialState: {
				columnFilters: [{ id: 'status', value: ['Open'] }],
				sorting: [{ id: 'number', desc: false }],
				grouping: ['discipline'],
				columnVisibility: { size: false }
			}
		});
		// On screen: two group rows, sorted numbers inside them.
		expect(table.getRowModel().rows.map((row) => row.id)).toEqual(['discipline:Civil', 'discipline:Electrical']);

		const visibility = table.atoms.columnVisibility.get();
		const chosen = exportColumns(columns, (id) => visibility[id] !== false);
		const records = table.getFilteredRowModel().rows.map((row) => row.original);
		const { headings, rows } = exportRows(chosen, records);
		expect(headings).toEqual(['Number', 'Status', 'Discipline', 'Author']);
		expect(rows).toEqual([
			['D-003', 'Open', 'Civil', 'Ann'],
			['D-002', 'Open', 'Electrical', 'Cy'],
			['D-004', 'Open', 'Civil', 'Di']
		]);
	});

	it('reads nested accessor keys', () => {
		const nested: RegisterColumn<Doc>[] = [{ accessorKey: 'author.name', header: 'Author' }];
		expect(exportRows(exportColumns(nested, () => true), docs.slice(0, 2)).rows).toEqual([['Ann'], ['Bob']]);
	});
});
