import { describe, expect, it } from 'vitest';
import type { RegisterColumn } from './columns';
import {
	activeFiltersOf,
	chipText,
	columnFilterValue,
	displayText,
	filterKindOf,
	formatRangeEnd,
	presetRange,
	sliderRange,
	toggleAllValues,
	toggleValue,
	valueOptions,
	DATE_PRESETS,
	type ActiveFilter
} from './filters';
import { plainRegisterTable } from './plain-table';

interface Person {
	firstName: string;
	lastName: string;
}
interface Row {
	id: string;
	status: string | null;
	company: { name: string } | null;
	reviewers: Person[];
	size: number | null;
	dateModified: string | null;
}

const rows: Row[] = [
	{ id: 'a', status: 'Open', company: { name: 'Acme' }, reviewers: [{ firstName: 'Ann', lastName: 'Lee' }], size: 10, dateModified: '2026-03-01T00:30:00+11:00' },
	{ id: 'b', status: 'Closed', company: { name: 'Smith, Jones' }, reviewers: [], size: null, dateModified: '2026-03-02 12:59:59' },
	{ id: 'c', status: 'open late', company: null, reviewers: [{ firstName: 'Ann', lastName: 'Lee' }, { firstName: 'Bo', lastName: 'Ng' }], size: 2048, dateModified: '2026-03-03T13:00:00Z' },
	{ id: 'd', status: null, company: { name: 'Acme' }, reviewers: [{ firstName: 'Bo', lastName: 'Ng' }], size: 0, dateModified: null }
];

const columns: RegisterColumn<Row>[] = [
	{ accessorKey: 'status', filterFn: 'value' },
	{ accessorKey: 'company', filterFn: 'value' },
	{
		accessorKey: 'reviewers',
		filterFn: 'value',
		meta: { isMultiValue: true, getDisplayValues: (value) => (value as Person[]).map((p) => `${p.firstName} ${p.lastName}`) }
	},
	{ accessorKey: 'size', filterFn: 'numericRange' },
	{ accessorKey: 'dateModified', filterFn: 'dateRange' }
];

function passing(id: string, value: unknown): string[] {
	const table = plainRegisterTable({ data: rows, columns, getRowId: (row) => row.id, initialState: { columnFilters: [{ id, value }] } });
	return table.getFilteredRowModel().rows.map((row) => row.id);
}

describe('row tests of the filter kinds', () => {
	it.each<[string, unknown, string[]]>([
		['status', ['Open', 'Closed'], ['a', 'b']],
		['status', 'OPEN', ['a', 'c']],
		['status', [], ['a', 'b', 'c', 'd']],
		['company', ['Smith, Jones'], ['b']],
		['company', 'acm', ['a', 'd']],
		['reviewers', ['Bo Ng'], ['c', 'd']],
		['reviewers', ['Ann Lee', 'Bo Ng'], ['a', 'c', 'd']],
		['size', [0, 10], ['a', 'd']],
		['size', [11, 5000], ['c']],
		// Sydney is UTC+11 in March: the end day runs to 23:59:59.999 local.
		['dateModified', ['2026-02-28T13:00:00.000Z', '2026-03-02T13:00:00.000Z'], ['a', 'b']],
		['dateModified', ['2026-03-02T13:00:00.000Z', '2026-03-03T13:00:00.000Z'], ['c']]
	])('%s %j passes %j', (id, value, expected) => {
		expect(passing(id, value)).toEqual(expected);
	});
});

describe('filter kinds', () => {
	it.each<[string, unknown[], string]>([
		['dateModified', [5, 6], 'date'],
		['revisionDate', ['x'], 'date'],
		['size', [12, null], 'numeric'],
		['size', [null, undefined, '', 12], 'numeric'],
		['status', ['Open', 3], 'values'],
		['revision', ['3', 4], 'values'],
		['size', [null, null], 'values']
	])('%s over %j is %s', (columnId, values, kind) => {
		expect(filterKindOf(columnId, values)).toBe(kind);
	});
});

describe('value list options', () => {
	it('lists display texts in first-seen order with the rows having each', () => {
		expect(valueOptions(rows.map((row) => row.company))).toEqual([
			{ value: 'Acme', count: 2 },
			{ value: 'Smith, Jones', count: 1 }
		]);
		expect(valueOptions(rows.map((row) => row.reviewers), columns[2]?.meta)).toEqual([
			{ value: 'Ann Lee', count: 2 },
			{ value: 'Bo Ng', count: 2 }
		]);
	});

	it.each<[unknown, string]>([
		['text', 'text'],
		[12, '12'],
		[false, 'false'],
		[{ name: 'Acme', firstName: 'x' }, 'Acme'],
		[{ firstName: 'Ann', lastName: 'Lee' }, 'Ann Lee'],
		[{ firstName: 'Ann' }, 'Ann'],
		[{ code: 7 }, '{"code":7}'],
		[null, '']
	])('%j is shown as %j', (value, text) => {
		expect(displayText(value)).toBe(text);
	});

	it('toggles options and the select-all tick', () => {
		const options = valueOptions(['Open', 'Closed', 'Open']);
		expect(toggleValue(['Open'], 'Closed')).toEqual(['Open', 'Closed']);
		expect(toggleValue(['Open'], 'Open')).toEqual([]);
		expect(toggleAllValues(options, ['Open'])).toEqual(['Open', 'Closed']);
		expect(toggleAllValues(options, ['Closed', 'Open'])).toEqual([]);
	});
});

describe('numeric slider', () => {
	it.each<[unknown[], { min: number; max: number; step: number }]>([
		[[], { min: 0, max: 100, step: 1 }],
		[[null, undefined, 'n/a'], { min: 0, max: 100, step: 1 }],
		[[3, 90, 40], { min: 3, max: 90, step: 1 }],
		[[0, 1000], { min: 0, max: 1000, step: 100 }],
		[[250, 2048, 0], { min: 0, max: 2048, step: 100 }],
		[[95, 104], { min: 95, max: 104, step: 0.1 }],
		// All values equal and above 100: log10(0) would give a step of 0.
		[[500, 500], { min: 500, max: 500, step: 1 }]
	])('over %j', (values, range) => {
		expect(sliderRange(values)).toEqual(range);
	});

	it.each<[string, number, string]>([
		['size', 512, '512 B'],
		['size', 1536, '1.5 KB'],
		['size', 1.5 * 1024 * 1024, '1.5 MB'],
		['size', 3 * 1024 ** 4, '3 TB'],
		['quantity', 1234567, (1234567).toLocaleString()]
	])('%s end %d is %s', (columnId, value, text) => {
		expect(formatRangeEnd(columnId, value)).toBe(text);
	});
});

describe('chips', () => {
	it.each<[ActiveFilter, string]>([
		[{ columnId: 'status', values: ['Open'] }, 'Open'],
		[{ columnId: 'status', values: ['Open', 'Closed'] }, 'Open, Closed'],
		[{ columnId: 'status', values: ['Open', 'Closed', 'Void', 'Draft'] }, 'Open, Closed + 2 more'],
		[{ columnId: 'size', values: ['1024', '2048'], numericRange: [1024, 2048] }, '1 KB - 2 KB'],
		[{ columnId: 'dateModified', values: ['2026-03-01T00:00:00.000Z', '2026-03-09T00:00:00.000Z'] }, 'Mar 1, 2026 - Mar 9, 2026']
	])('%j reads %s', (filter, text) => {
		expect(chipText(filter)).toBe(text);
	});

	it('goes to table-core filter values and back', () => {
		const filters: ActiveFilter[] = [
			{ columnId: 'status', values: ['Open', 'Closed'] },
			{ columnId: 'size', values: ['1', '5'], numericRange: [1, 5] }
		];
		const columnFilters = [...filters.map((f) => ({ id: f.columnId, value: columnFilterValue(f) })), { id: 'title', value: 'abc' }];
		expect(activeFiltersOf(columnFilters, 'title')).toEqual(filters);
	});
});

describe('date presets', () => {
	it('covers today and the days before it', () => {
		const now = new Date(2026, 2, 10, 15, 30);
		const [start, end] = presetRange(DATE_PRESETS[0]!, now);
		expect(new Date(start)).toEqual(new Date(2026, 2, 4));
		expect(new Date(end)).toEqual(new Date(2026, 2, 10));
		expect(DATE_PRESETS.map((preset) => preset.label)).toEqual([
			'Last 7 days',
			'Last 14 days',
			'Last 30 days',
			'Last 90 days',
			'Last 365 days'
		]);
	});
});
