import { describe, expect, it, vi } from 'vitest';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/') } }));

import type { RegisterColumn } from '../engine';
import { RegisterState, type RegisterAddress } from '../register-state.svelte';
import { exportTable } from './export-table';
import { allColumns, columnLabels, filterColumns, groupColumns, hideableColumns } from './toolbar-columns';

interface Item {
	id: string;
	name: string;
	status: string;
	size: number;
}

const items: Item[] = [
	{ id: 'a', name: 'Crane', status: 'Open', size: 3 },
	{ id: 'b', name: 'Hoist', status: 'Closed', size: 1 },
	{ id: 'c', name: 'Auger', status: 'Open', size: 2 },
	{ id: 'd', name: 'Drill', status: 'Open', size: 5 }
];

const columns: RegisterColumn<Item>[] = [
	{ id: 'select', enableHiding: false },
	{ accessorKey: 'name', header: 'Name' },
	{ accessorKey: 'status', header: () => 'Status', meta: { displayName: 'Current status', label: 'State' } },
	{ accessorKey: 'size', header: 'Size' },
	{ accessorKey: 'permitTypeName', enableColumnFilter: false },
	{ id: 'actions', enableHiding: false }
];

const address: RegisterAddress = { url: () => new URL('http://localhost/x'), go: () => {} };

function register() {
	return new RegisterState<Item>(() => ({ data: items, columns, searchColumn: 'name' }), address);
}

describe('the export table', () => {
	it('holds one line per filtered record in load order, whatever the sort and grouping, over the shown columns', () => {
		const subject = register();
		subject.setFilter('status', ['Open']);
		subject.toggleSort('name');
		subject.toggleGrouping('status');
		subject.toggleVisibility('size');
		const { headings, rows } = exportTable(subject);
		expect(headings).toEqual(['Name', 'Current status', 'permitTypeName']);
		expect(rows).toEqual([
			['Crane', 'Open', undefined],
			['Auger', 'Open', undefined],
			['Drill', 'Open', undefined]
		]);
	});
});

describe('the toolbar menus', () => {
	it('offer the filterable columns without the search column, and name columns by each menu rule, grouped ones too', () => {
		const subject = register();
		subject.toggleGrouping('status');
		const leaf = allColumns(subject.table);
		expect(filterColumns(leaf, 'name')).toEqual([
			{ id: 'status', label: 'Status' },
			{ id: 'size', label: 'Size' }
		]);
		expect(hideableColumns(leaf).map((column) => column.label)).toEqual(['Name', 'State', 'Size', 'PermitTypeName']);
		expect(groupColumns(leaf).map((column) => column.id)).toContain('status');
		expect(columnLabels(leaf).get('permitTypeName')).toBe('Permit Type Name');
	});
});
