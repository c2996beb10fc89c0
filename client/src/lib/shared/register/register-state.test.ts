import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/') } }));

import type { RegisterColumn } from './engine/columns';
import type { SavedView } from './engine/views';
import { RegisterState, type RegisterAddress, type RegisterOptions } from './register-state.svelte';

interface Permit {
	id: string;
	title: string;
	status: string;
	amount: number | null;
}

const STATUSES = ['Open', 'Closed', 'Draft'];

/** 120 permits: P1..P120, statuses in turn, amounts 10, 20, ... (the first one has none). */
function permits(count = 120): Permit[] {
	return Array.from({ length: count }, (_, index) => ({
		id: `p${index + 1}`,
		title: `P${index + 1}`,
		status: STATUSES[index % 3]!,
		amount: index === 0 ? null : (index + 1) * 10
	}));
}

const columns: RegisterColumn<Permit>[] = [
	{ accessorKey: 'title', header: 'Title' },
	{ accessorKey: 'status', header: 'Status' },
	{ accessorKey: 'amount', header: 'Amount' }
];

/** An address bar: where the register sent it, and how. */
class FakeAddress implements RegisterAddress {
	current: URL;
	visits: { href: string; history: 'replace' | 'push' }[] = [];

	constructor(href: string) {
		this.current = new URL(href, 'http://localhost');
	}

	url(): URL {
		return this.current;
	}

	go(href: string, history: 'replace' | 'push'): void {
		this.visits.push({ href, history });
		this.current = new URL(href, 'http://localhost');
	}

	get last() {
		return this.visits.at(-1);
	}
}

function register(href = '/org/proj/permits/register', options: Partial<RegisterOptions<Permit>> = {}) {
	const address = new FakeAddress(href);
	const data = options.data ?? permits();
	const state = new RegisterState<Permit>(() => ({ data, columns, searchColumn: 'title', selectable: true, ...options }), address);
	return { state, address };
}

/** The row at `index` of the page shown. */
function rowAt(state: RegisterState<Permit>, index: number) {
	const row = state.table.getRowModel().rows[index];
	if (!row) throw new Error(`no row ${index}`);
	return row;
}

const titles = (state: RegisterState<Permit>) => state.table.getRowModel().rows.map((row) => row.original.title);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the address on first display', () => {
	it('shows exactly what a shared link describes', () => {
		const { state } = register('/r?search=1&filter_status=Open,Closed&page=2&size=20');
		expect(state.search).toBe('1');
		expect(state.activeFilters).toEqual([{ columnId: 'status', values: ['Open', 'Closed'] }]);
		expect(state.pagination).toEqual({ pageIndex: 1, pageSize: 20 });
		// P1, P10..P19, P100..P119 contain "1"; of them Open or Closed, the 21st onwards are page 2.
		const matching = permits().filter((permit) => permit.title.includes('1') && permit.status !== 'Draft');
		expect(state.filteredCount).toBe(matching.length);
		expect(titles(state)).toEqual(matching.slice(20, 40).map((permit) => permit.title));
	});

	it.each([
		['a numeric column with two parts becomes a range', 'filter_amount=100,200', { columnId: 'amount', values: ['100', '200'], numericRange: [100, 200] }],
		['a numeric column with one part is a list', 'filter_amount=100', { columnId: 'amount', values: ['100'] }],
		['a text column with two parts is a list', 'filter_status=10,20', { columnId: 'status', values: ['10', '20'] }],
		['a value holding a comma survives', 'filter_status=~A%252C%2520B,Open', { columnId: 'status', values: ['A, B', 'Open'] }]
	])('%s', (_, query, filter) => {
		const { state } = register(`/r?${query}`);
		expect(state.activeFilters).toEqual([filter]);
	});

	it('keeps a link to a page past the end, or naming a column that is not there, usable', () => {
		const { state } = register('/r?filter_nope=x&page=99&size=50');
		expect(state.pagination.pageIndex).toBe(2);
		expect(titles(state)).toEqual(permits().slice(100).map((permit) => permit.title));
	});

	it('reads a filter of a column the register groups by', () => {
		const { state } = register('/r?filter_status=Open', { defaultGrouping: ['status'] });
		expect(state.activeFilters).toEqual([{ columnId: 'status', values: ['Open'] }]);
		expect(state.table.getRowModel().rows.map((row) => row.groupingValue)).toEqual(['Open']);
	});

	it('filters a numeric range read from the address inclusively', () => {
		const { state } = register('/r?filter_amount=100,130');
		expect(titles(state)).toEqual(['P10', 'P11', 'P12', 'P13']);
	});
});

describe('going back to the first page', () => {
	it.each([
		['typing a search', (state: RegisterState<Permit>) => state.setSearch('P2')],
		['choosing filter values', (state: RegisterState<Permit>) => state.setFilter('status', ['Open'])],
		['typing in a column filter', (state: RegisterState<Permit>) => state.setColumnText('status', 'clo')],
		['clearing a filter', (state: RegisterState<Permit>) => state.clearFilter('status')]
	])('%s on page 3 shows page 1 and writes it to the address', (_, change) => {
		const { state, address } = register('/r?filter_status=Open,Closed,Draft&page=3&size=20');
		expect(state.pagination.pageIndex).toBe(2);
		change(state);
		expect(state.pagination.pageIndex).toBe(0);
		vi.advanceTimersByTime(300);
		expect(address.current.searchParams.get('page')).toBe('1');
		// The page the address now names is the one shown, so following it changes nothing.
		state.followAddress();
		expect(state.pagination.pageIndex).toBe(0);
	});

	it('writes the search to the address only once typing pauses, replacing the entry', () => {
		const onSearch = vi.fn();
		const { state, address } = register('/r', { onSearch });
		state.setSearch('P');
		state.setSearch('P1');
		expect(onSearch.mock.calls).toEqual([['P'], ['P1']]);
		expect(address.visits).toEqual([]);
		vi.advanceTimersByTime(300);
		expect(address.visits).toEqual([{ href: '/r?search=P1&page=1&size=50', history: 'replace' }]);
		state.setSearch('');
		vi.advanceTimersByTime(300);
		expect(address.last).toEqual({ href: '/r?page=1&size=50', history: 'replace' });
		expect(state.search).toBe('');
	});

	it('adds a history entry for a chip cleared, and replaces it for editor changes', () => {
		const { state, address } = register('/r');
		state.setFilter('status', ['Open', 'Closed']);
		expect(address.last).toEqual({ href: '/r?filter_status=Open%2CClosed&page=1&size=50', history: 'replace' });
		state.clearFilter('status');
		expect(address.last).toEqual({ href: '/r?page=1&size=50', history: 'push' });
	});
});

describe('pages', () => {
	it('writes page changes as new history entries; a new size starts at page 1', () => {
		const { state, address } = register('/r');
		state.setPage(2);
		expect(address.last).toEqual({ href: '/r?page=3&size=50', history: 'push' });
		state.setPageSize(20);
		expect(state.pagination).toEqual({ pageIndex: 0, pageSize: 20 });
		expect(address.last).toEqual({ href: '/r?page=1&size=20', history: 'push' });
		// Going where the address already is adds no entry.
		state.setPage(0);
		expect(address.visits).toHaveLength(2);
	});

	it('follows the address when it changes by back or forward', () => {
		const { state, address } = register('/r?page=2&size=20');
		address.current = new URL('http://localhost/r?page=4&size=20');
		state.followAddress();
		expect(state.pagination).toEqual({ pageIndex: 3, pageSize: 20 });
		address.current = new URL('http://localhost/r');
		state.followAddress();
		expect(state.pagination).toEqual({ pageIndex: 0, pageSize: 50 });
	});
});

describe('selection', () => {
	it('keeps rows chosen on several pages and counts them all', () => {
		const onSelectionChange = vi.fn();
		const { state } = register('/r?size=20', { onSelectionChange });
		rowAt(state, 0).toggleSelected(true);
		state.setPage(2);
		state.table.toggleAllPageRowsSelected(true);
		expect(state.selectedFilteredCount).toBe(21);
		expect(state.selectedRecords().map((permit) => permit.id)).toEqual(['p1', ...permits().slice(40, 60).map((permit) => permit.id)]);
		expect(onSelectionChange).toHaveBeenLastCalledWith(state.selectedRecords());
	});

	it('acts on selected rows the filter hides, while the footer counts the shown ones', () => {
		const { state } = register('/r');
		state.table.getRowModel().rows.slice(0, 3).forEach((row) => row.toggleSelected(true));
		state.setFilter('status', ['Open']);
		expect(state.selectedFilteredCount).toBe(1);
		expect(state.selectedRecords().map((permit) => permit.status)).toEqual(['Open', 'Closed', 'Draft']);
	});

	it('selects a whole group through its row, and the group shows partly chosen records', () => {
		const { state } = register('/r', { defaultGrouping: ['status'] });
		const open = rowAt(state, 0);
		const closed = rowAt(state, 1);
		open.toggleSelected(true);
		expect(state.selectedRecords()).toHaveLength(40);
		expect(open.getIsAllSubRowsSelected()).toBe(true);
		expect(Object.keys(state.rowSelection).every((id) => id.startsWith('p'))).toBe(true);
		closed.subRows[0]?.toggleSelected(true);
		expect(closed.getIsSomeSelected()).toBe(true);
	});

	it('survives new records: the rows are rebuilt, the choice stays', () => {
		let data = permits(10);
		const address = new FakeAddress('/r');
		const state = new RegisterState<Permit>(() => ({ data, columns, selectable: true }), address);
		rowAt(state, 1).toggleSelected(true);
		state.toggleSort('title');
		data = [...permits(10), { id: 'p99', title: 'New', status: 'Open', amount: 5 }];
		expect(state.table.getCoreRowModel().rows).toHaveLength(11);
		expect(state.sorting).toEqual([{ id: 'title', desc: false }]);
		expect(state.selectedRecords().map((permit) => permit.id)).toEqual(['p2']);
		expect(state.table.getRow('p2').getIsSelected()).toBe(true);
	});

	it('after a partly failed delete keeps only the failed records selected', () => {
		const { state } = register('/r');
		state.table.getRowModel().rows.slice(0, 4).forEach((row) => row.toggleSelected(true));
		state.deselect(['p1', 'p3']);
		expect(state.selectedRecords().map((permit) => permit.id)).toEqual(['p2', 'p4']);
	});
});

describe('sorting, grouping and views', () => {
	it('sorts ascending, then descending, and never back to unsorted', () => {
		const { state } = register('/r');
		state.toggleSort('amount');
		expect(state.sorting).toEqual([{ id: 'amount', desc: false }]);
		state.toggleSort('amount');
		expect(state.sorting).toEqual([{ id: 'amount', desc: true }]);
		state.toggleSort('amount');
		expect(state.sorting).toEqual([{ id: 'amount', desc: false }]);
		state.toggleSort('title');
		expect(state.sorting).toEqual([{ id: 'title', desc: false }]);
	});

	it('expands every group when the register asks for it; collapse all closes them', () => {
		const { state } = register('/r', { defaultExpanded: true });
		state.toggleGrouping('status');
		expect(rowAt(state, 1).getIsGrouped()).toBe(false);
		state.collapseAll();
		expect(state.table.getRowModel().rows.map((row) => row.getIsGrouped())).toEqual([true, true, true]);
		state.toggleGrouping('status');
		expect(state.grouping).toEqual([]);
	});

	it('groups records by what people see: an object by its name, a missing value as its own group', () => {
		interface Task {
			id: number;
			owner: { id: string; name: string } | null;
			hours: number;
		}
		const tasks: Task[] = [
			{ id: 1, owner: { id: 'u1', name: 'Ada' }, hours: 2 },
			{ id: 2, owner: { id: 'u1', name: 'Ada' }, hours: 3 },
			{ id: 3, owner: { id: 'u2', name: 'Bo' }, hours: 4 },
			{ id: 4, owner: null, hours: 1 }
		];
		const taskColumns: RegisterColumn<Task>[] = [
			{ accessorKey: 'owner', header: 'Owner' },
			{ accessorKey: 'hours', header: 'Hours', aggregationFn: 'sum' }
		];
		const state = new RegisterState<Task>(() => ({ data: tasks, columns: taskColumns, defaultGrouping: ['owner'] }), new FakeAddress('/r'));
		const groups = state.table.getRowModel().rows;
		expect(groups.map((row) => [row.groupingValue, row.subRows.length, row.getValue('hours')])).toEqual([
			['Ada', 2, 5],
			['Bo', 1, 4],
			['', 1, 1]
		]);
	});

	const view: SavedView = {
		id: '7',
		name: 'Hidden amount',
		scope: 'user',
		tableKey: 'permits',
		config: { columnVisibility: { amount: false }, columnFilters: [{ id: 'status', value: ['Open'] }] }
	} as SavedView;

	it('applies a view over the address and stops it being active once nothing of it is left', () => {
		const { state, address } = register('/r?search=x&filter_title=P1&tab=a');
		state.applyView(view);
		expect(state.activeView).toBe(view);
		expect(address.last).toEqual({ href: '/r?tab=a&filter_status=Open&page=1&size=50', history: 'replace' });
		expect(state.table.getColumn('amount')?.getIsVisible()).toBe(false);
		// The selection column stays pinned first; the hidden column has no cells.
		expect(rowAt(state, 0).getVisibleCells().map((cell) => cell.column.id)).toEqual(['select', 'title', 'status']);
		state.clearFilter('status');
		expect(state.activeView).toBe(view);
		state.toggleVisibility('amount');
		expect(state.columnVisibility).toEqual({});
		expect(state.activeView).toBeNull();
	});

	it('clearing a view brings back the default grouping and sort and empties the address', () => {
		const { state, address } = register('/r?filter_status=Open', {
			defaultGrouping: ['status'],
			defaultSorting: [{ id: 'title', desc: true }]
		});
		state.applyView(view);
		state.clearView();
		expect(state.grouping).toEqual(['status']);
		expect(state.sorting).toEqual([{ id: 'title', desc: true }]);
		expect(state.columnFilters).toEqual([]);
		expect(state.activeView).toBeNull();
		expect(address.last).toEqual({ href: '/r', history: 'replace' });
	});
});

describe('search-first registers', () => {
	it('hold the rows back until something is searched or filtered', () => {
		const { state } = register('/r', { searchFirstMode: true });
		expect(state.waitingForSearch).toBe(true);
		state.setSearch('P7');
		expect(state.waitingForSearch).toBe(false);
		state.setSearch('');
		state.setFilter('status', ['Open']);
		expect(state.waitingForSearch).toBe(false);
	});

	it('start from the selection the page gives', () => {
		const { state } = register('/r', { rowSelection: { p2: true, p5: true } });
		expect(state.selectedRecords().map((permit) => permit.id)).toEqual(['p2', 'p5']);
	});
});

describe('reset', () => {
	it('is offered for a lone ?tab= key and clears it', () => {
		const { state, address } = register('/r?tab=details');
		expect(state.canReset).toBe(true);
		state.reset();
		expect(address.last).toEqual({ href: '/r', history: 'replace' });
		expect(state.canReset).toBe(false);
	});

	it('clears everything the user set, including a search still on its way to the address', () => {
		const { state, address } = register('/r?size=20&page=2');
		state.setSearch('P1');
		state.toggleSort('title');
		state.toggleGrouping('status');
		state.toggleVisibility('amount');
		rowAt(state, 0).toggleSelected(true);
		state.reset();
		vi.advanceTimersByTime(1000);
		expect(address.last).toEqual({ href: '/r', history: 'replace' });
		expect(state.viewState).toEqual({ sorting: [], columnFilters: [], grouping: [], columnVisibility: {} });
		expect(state.rowSelection).toEqual({});
		expect(state.pagination).toEqual({ pageIndex: 0, pageSize: 50 });
		expect(state.canReset).toBe(false);
	});
});

describe('columns', () => {
	it('keeps its prepared columns between reads outside any effect, and prepares them again for new columns', () => {
		let current = columns;
		const address = new FakeAddress('/org/proj/permits/register');
		const state = new RegisterState<Permit>(() => ({ data: permits(3), columns: current }), address);
		const first = state.table.getColumn('title');
		expect(state.table.getColumn('title')).toBe(first);
		current = [...columns];
		expect(state.table.getColumn('title')).not.toBe(first);
	});
});
