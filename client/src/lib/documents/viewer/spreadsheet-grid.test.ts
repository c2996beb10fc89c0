import { describe, expect, it } from 'vitest';
import { capGrid, capNotice, cellText, columnLabel, parseCsv } from './spreadsheet-grid';

describe('cellText', () => {
	it.each([
		[null, ''],
		[true, 'TRUE'],
		[false, 'FALSE'],
		[12.5, '12.5'],
		['Slab', 'Slab'],
		[new Date('2026-03-04T00:00:00Z'), '2026-03-04'],
		[{ richText: [{ text: 'Level ' }, { text: '3' }] }, 'Level 3'],
		[{ formula: 'A1*2', result: 42 }, '42'],
		[{ sharedFormula: 'B1', result: false }, 'FALSE'],
		[{ text: 'Drawing', hyperlink: 'https://example.com' }, 'Drawing'],
		[{ error: '#DIV/0!' }, '#DIV/0!'],
		[{ formula: 'NOW()' }, '']
	])('%j → %j', (value, expected) => {
		expect(cellText(value)).toBe(expected);
	});
});

describe('capGrid', () => {
	it('shows everything of a small sheet, padding short rows', () => {
		const grid = capGrid([['a', 'b', 'c'], ['d']]);
		expect(grid.rows).toEqual([['a', 'b', 'c'], ['d', '', '']]);
		expect(capNotice(grid)).toBeNull();
	});

	it('cuts rows and columns and says so', () => {
		const rows = Array.from({ length: 12 }, (_, row) => Array.from({ length: 7 }, (_, column) => `${row}:${column}`));
		const grid = capGrid(rows, 10, 5);
		expect(grid.rows).toHaveLength(10);
		expect(grid.rows[9]).toEqual(['9:0', '9:1', '9:2', '9:3', '9:4']);
		expect(capNotice(grid)).toBe('Large dataset: Showing first 10 rows of 12, 5 columns of 7 for performance.');
	});

	it('cuts at 5,000 rows and 50 columns by default', () => {
		const rows = Array.from({ length: 5001 }, () => Array.from({ length: 51 }, () => 'x'));
		const grid = capGrid(rows);
		expect([grid.rows.length, grid.rows[0]!.length]).toEqual([5000, 50]);
		expect(capNotice(grid)).toBe('Large dataset: Showing first 5000 rows of 5001, 50 columns of 51 for performance.');
	});
});

describe('parseCsv', () => {
	it.each([
		['a,b\n1,2\n', [['a', 'b'], ['1', '2']]],
		['a,b\r\n1,2', [['a', 'b'], ['1', '2']]],
		['"x, y","say ""hi"""\n', [['x, y', 'say "hi"']]],
		['"two\nlines",z', [['two\nlines', 'z']]],
		['\uFEFFname\nA-101', [['name'], ['A-101']]],
		['a,,c', [['a', '', 'c']]],
		['', []]
	])('%j', (text, expected) => {
		expect(parseCsv(text)).toEqual(expected);
	});
});

describe('grid helpers', () => {
	it.each([
		[0, 'A'],
		[25, 'Z'],
		[26, 'AA'],
		[51, 'AZ'],
		[701, 'ZZ'],
		[702, 'AAA']
	])('column %i is %s', (index, label) => {
		expect(columnLabel(index)).toBe(label);
	});
});
