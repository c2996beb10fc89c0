/**
 * The state of one register on screen: a table-engine table over the page's records, the state
 * the user builds up (search, filters, sort, grouping, hidden columns, selection, page, expanded
 * groups, the active saved view) and how that state meets the page address.
 *
 * The records, columns and meta are read live from the page's options, so new records rebuild the
 * rows while everything the user chose stays. Search, filters and paging are mirrored in the
 * address (`search`, `filter_<column>`, `page`, `size`) and read back from it on first display;
 * the page and size also follow later address changes (back and forward).
 */
import { goto } from '$app/navigation';
import { page } from '$app/state';
import {
	constructTable,
	type ColumnFiltersState,
	type ExpandedState,
	type GroupingState,
	type PaginationState,
	type Row,
	type RowSelectionState,
	type SortingState,
	type Table,
	type TableOptions,
	type ColumnVisibilityState
} from '@tanstack/table-core';
import { untrack, type Component } from 'svelte';
import { ACTIONS_COLUMN_ID, registerFeatures, SELECT_COLUMN_ID, type RegisterColumn, type RegisterFeatures } from './engine/columns';
import {
	activeFiltersOf,
	columnFilterValue,
	DATE_RANGE_COLUMNS,
	dateRangeFilter,
	displayText,
	numericRangeFilter,
	valueFilter,
	type ActiveFilter
} from './engine/filters';
import {
	DEFAULT_PAGE_SIZE,
	readRegisterAddress,
	writeFilterKeys,
	writePaging,
	writeSearch,
	writeViewFilterKeys
} from './engine/address';
import { registerEntryFor } from './engine/bulk';
import { stillActive, type SavedView, type ViewState } from './engine/views';
import { runeReactivity, WritableSignal } from './register-reactivity.svelte';
import { MISSING_VALUE } from './cells/render';

/** What every register record has: an id that stays the same across loads. */
export interface RegisterRecord {
	id: string | number;
}

/** Anything a page hands every cell: callbacks (`onUserClick`, ...) and flags. */
export type RegisterMeta = Record<string, unknown>;

/** One button of the bulk-action bar. */
export interface RegisterBulkAction<T> {
	label: string;
	icon?: Component;
	/** Runs on the selected records, including those the current filters hide. */
	run: (records: T[]) => void | Promise<void>;
}

/** What a page sets on its register. */
export interface RegisterOptions<T extends RegisterRecord> {
	data: readonly T[];
	columns: readonly RegisterColumn<T>[];
	/** The column that receives the search box's text; its filter decides which fields are searched. */
	searchColumn?: string;
	/** The register's identity for saved views; without it there is no views menu. */
	tableKey?: string;
	meta?: RegisterMeta;
	defaultSorting?: SortingState;
	defaultGrouping?: GroupingState;
	/** `true` expands every group whenever grouping is active. */
	defaultExpanded?: boolean | Record<string, boolean>;
	showFooter?: boolean;
	/** Adds the selection column when the columns have none, and reports selections. */
	selectable?: boolean;
	/** The selection to start with (row id to chosen); changes are reported to `onRowSelectionChange`. */
	rowSelection?: RowSelectionState;
	onSelectionChange?: (records: T[]) => void;
	onRowSelectionChange?: (selection: RowSelectionState) => void;
	onColumnFiltersChange?: (filters: ColumnFiltersState) => void;
	onRowClick?: (record: T) => void;
	/** Receives the search text ("" when cleared). */
	onSearch?: (text: string) => void;
	/** Until a filter is set the body shows a placeholder instead of rows. */
	searchFirstMode?: boolean;
	showSearchFirstComponent?: boolean;
	exportFileName?: string;
	exportTitle?: string;
	/** The footer sits in the flow instead of floating at the bottom of the window. */
	inDialog?: boolean;
	bulkActions?: readonly RegisterBulkAction<T>[];
	organisationId?: string | null;
	projectId?: string | null;
}

/** The page address as the register sees it; the app's is SvelteKit's, tests give their own. */
export interface RegisterAddress {
	/** The current address (reactive where it can be). */
	url(): URL;
	/** Goes to `href` (path, query and fragment), replacing the current history entry or adding one. */
	go(href: string, history: 'replace' | 'push'): void;
}

export const kitAddress: RegisterAddress = {
	url: () => page.url,
	go: (href, history) => {
		void goto(href, { replaceState: history === 'replace', keepFocus: true, noScroll: true });
	}
};

export const SEARCH_ADDRESS_DELAY_MS = 300;
export { ACTIONS_COLUMN_ID, SELECT_COLUMN_ID };

export type RegisterTable<T extends RegisterRecord> = Table<RegisterFeatures, T>;
export type RegisterRow<T extends RegisterRecord> = Row<RegisterFeatures, T>;

const SELECT_COLUMN = {
	id: SELECT_COLUMN_ID,
	size: 32,
	enableSorting: false,
	enableHiding: false,
	enableColumnFilter: false,
	enableGrouping: false
};

function isNumericRange(value: unknown): boolean {
	return Array.isArray(value) && value.length === 2 && value.every((end) => typeof end === 'number');
}

/**
 * The filter of a column that names none: whatever the toolbar set decides the test, so one
 * column can take a typed text, a value list or a range.
 */
const anyFilter = Object.assign(
	(...args: Parameters<typeof valueFilter>) => {
		const [, columnId, value] = args;
		if (DATE_RANGE_COLUMNS.includes(columnId) && Array.isArray(value) && value.length === 2) return dateRangeFilter(...args);
		if (isNumericRange(value)) return numericRangeFilter(...args);
		return valueFilter(...args);
	},
	{
		autoRemove: valueFilter.autoRemove,
		// A value-list or text filter starts its pass the way the value filter does; a range needs nothing.
		resolveFilterValue: (value: unknown) => {
			const resolve = (valueFilter as { resolveFilterValue?: (value: unknown) => unknown }).resolveFilterValue;
			return resolve && !(Array.isArray(value) && value.length === 2) ? resolve(value) : value;
		}
	}
);

/**
 * What a register column does unless the page says otherwise: filters of any shape, a missing
 * value shown as "—" and other values by their display text, groups by display text (so records
 * holding equal people or organisations fall in one group), and no aggregation unless asked for.
 */
function withRegisterDefaults<T extends RegisterRecord>(column: RegisterColumn<T>): RegisterColumn<T> {
	const definition = column as RegisterColumn<T> & {
		accessorKey?: string;
		accessorFn?: (record: T, index: number) => unknown;
		getGroupingValue?: unknown;
	};
	const read =
		definition.accessorFn ??
		(typeof definition.accessorKey === 'string' && !definition.accessorKey.includes('.')
			? (record: T) => (record as unknown as Record<string, unknown>)[definition.accessorKey as string]
			: undefined);
	return {
		...column,
		filterFn: column.filterFn ?? anyFilter,
		cell: column.cell ?? ((context: { getValue: () => unknown }) => shownValue(context.getValue())),
		aggregationFn: column.aggregationFn ?? undefined,
		...(definition.getGroupingValue === undefined && read
			? { getGroupingValue: (record: T, index: number) => displayText(read(record, index)) }
			: {})
	} as unknown as RegisterColumn<T>;
}

/** A plain cell's text: the value's display text, or "—" when there is none. */
export function shownValue(value: unknown): string {
	return isEmptyValue(value) ? MISSING_VALUE : displayText(value);
}

function isEmptyValue(value: unknown): boolean {
	return value === null || value === undefined || value === '';
}

function addressOf(url: URL): string {
	return url.pathname + url.search + url.hash;
}

export class RegisterState<T extends RegisterRecord> {
	readonly table: RegisterTable<T>;
	readonly #options: () => RegisterOptions<T>;
	readonly #address: RegisterAddress;

	readonly #sorting: WritableSignal<SortingState>;
	readonly #columnFilters: WritableSignal<ColumnFiltersState>;
	readonly #columnVisibility: WritableSignal<ColumnVisibilityState>;
	readonly #rowSelection: WritableSignal<RowSelectionState>;
	readonly #grouping: WritableSignal<GroupingState>;
	readonly #expanded: WritableSignal<ExpandedState>;
	readonly #pagination: WritableSignal<PaginationState>;
	#activeView = $state.raw<SavedView | null>(null);
	#searchTimer: ReturnType<typeof setTimeout> | null = null;
	/** The page and size last read from the address, so only a change there moves the table. */
	#addressPaging: { page: number; size: number } | null = null;

	/** The last prepared columns and what they were prepared from. */
	#prepared: { from: readonly RegisterColumn<T>[]; selectable: boolean | undefined; columns: RegisterColumn<T>[] } | null = null;

	/**
	 * The page's columns with the register's defaults, prepared again only when the page gives
	 * other columns. Reading the options still subscribes whoever reads them; keeping the prepared
	 * columns keeps the engine's column memo (a filter pass reads the columns once per row, also
	 * outside any effect, where a derived would prepare them anew on every read).
	 */
	get #columns(): RegisterColumn<T>[] {
		const { columns, selectable } = this.#options();
		const prepared = this.#prepared;
		if (prepared && prepared.from === columns && prepared.selectable === selectable) return prepared.columns;
		const next = this.#prepareColumns(columns, selectable);
		this.#prepared = { from: columns, selectable, columns: next };
		return next;
	}

	constructor(options: () => RegisterOptions<T>, address: RegisterAddress = kitAddress) {
		this.#options = options;
		this.#address = address;
		const initial = options();
		this.#sorting = new WritableSignal<SortingState>(initial.defaultSorting ?? [], { onChange: () => this.#afterViewPartChange() });
		this.#columnFilters = new WritableSignal<ColumnFiltersState>([], { onChange: () => this.#afterFiltersChange() });
		this.#columnVisibility = new WritableSignal<ColumnVisibilityState>({}, { onChange: () => this.#afterViewPartChange() });
		this.#rowSelection = new WritableSignal<RowSelectionState>({ ...initial.rowSelection }, { onChange: () => this.#afterSelectionChange() });
		this.#grouping = new WritableSignal<GroupingState>(initial.defaultGrouping ?? [], { onChange: () => this.#afterGroupingChange() });
		this.#expanded = new WritableSignal<ExpandedState>(initial.defaultExpanded === true ? true : initial.defaultExpanded || {});
		this.#pagination = new WritableSignal<PaginationState>({ pageIndex: 0, pageSize: DEFAULT_PAGE_SIZE });

		const current = () => this.#options();
		const columns = () => this.#columns;
		const live = {
			features: { ...registerFeatures, coreReactivityFeature: runeReactivity() },
			atoms: {
				sorting: this.#sorting,
				columnFilters: this.#columnFilters,
				columnVisibility: this.#columnVisibility,
				rowSelection: this.#rowSelection,
				grouping: this.#grouping,
				expanded: this.#expanded,
				pagination: this.#pagination,
				columnPinning: new WritableSignal({ start: [SELECT_COLUMN_ID], end: [] })
			},
			get data() {
				return current().data;
			},
			get columns() {
				return columns();
			},
			get meta() {
				return current().meta ?? {};
			},
			getRowId: (record: T) => String(record.id),
			// Group rows are not records: choosing one chooses its records.
			enableRowSelection: (row: RegisterRow<T>) => !row.getIsGrouped(),
			enableMultiSort: false,
			enableSortingRemoval: false,
			groupedColumnMode: 'remove' as const,
			autoResetAll: false,
			autoResetPageIndex: false,
			autoResetExpanded: false,
			// Options are merged property by property so the live getters above stay live.
			mergeOptions: (base: object, next: object) =>
				Object.defineProperties({}, { ...Object.getOwnPropertyDescriptors(base), ...Object.getOwnPropertyDescriptors(next) })
		} as unknown as TableOptions<RegisterFeatures, T>;
		this.table = constructTable(live) as unknown as RegisterTable<T>;
		this.table.setOptions(() => live);

		this.#readAddress(address.url());
	}

	// ---- options the components read -------------------------------------------------------

	get options(): RegisterOptions<T> {
		return this.#options();
	}

	get hasSelectionColumn(): boolean {
		return this.#columns.some((column) => column.id === SELECT_COLUMN_ID);
	}

	/**
	 * The bulk-action bar's buttons: the actions the register key of this page offers (first
	 * matching path fragment), in that order, each where the page has given its handler.
	 */
	get bulkActions(): RegisterBulkAction<T>[] {
		const entry = registerEntryFor(this.#address.url().pathname);
		const given = this.#options().bulkActions ?? [];
		if (!entry || !this.hasSelectionColumn) return [];
		return entry.actions.flatMap((label) => given.filter((action) => action.label === label));
	}

	// ---- state -----------------------------------------------------------------------------

	get sorting(): SortingState {
		return this.#sorting.get();
	}

	get columnFilters(): ColumnFiltersState {
		return this.#columnFilters.get();
	}

	get columnVisibility(): ColumnVisibilityState {
		return this.#columnVisibility.get();
	}

	get rowSelection(): RowSelectionState {
		return this.#rowSelection.get();
	}

	get grouping(): GroupingState {
		return this.#grouping.get();
	}

	get expanded(): ExpandedState {
		return this.#expanded.get();
	}

	get pagination(): PaginationState {
		return this.#pagination.get();
	}

	get activeView(): SavedView | null {
		return this.#activeView;
	}

	/** The search box's text: the search column's filter value. */
	get search(): string {
		const column = this.#options().searchColumn;
		const value = column ? this.columnFilters.find((filter) => filter.id === column)?.value : undefined;
		return typeof value === 'string' ? value : '';
	}

	/** The toolbar's filters (value lists, ranges), one per column; the search and typed column filters are not among them. */
	get activeFilters(): ActiveFilter[] {
		const searchColumn = this.#options().searchColumn;
		return activeFiltersOf(
			this.columnFilters.filter((filter) => Array.isArray(filter.value)),
			searchColumn
		);
	}

	/** The configuration a saved view stores. */
	get viewState(): ViewState {
		return {
			sorting: this.sorting,
			columnFilters: this.columnFilters,
			grouping: this.grouping,
			columnVisibility: this.columnVisibility
		};
	}

	/** Rows passing the filters (all pages). */
	get filteredCount(): number {
		return this.table.getFilteredRowModel().rows.length;
	}

	/** Selected records among the filtered rows. */
	get selectedFilteredCount(): number {
		return this.table.getFilteredSelectedRowModel().rows.length;
	}

	get pageCount(): number {
		return Math.max(1, this.table.getPageCount());
	}

	/** Whether "Reset" has anything to undo. */
	get canReset(): boolean {
		const { pageIndex, pageSize } = this.pagination;
		return (
			this.columnFilters.length > 0 ||
			this.#address.url().search !== '' ||
			this.sorting.length > 0 ||
			pageIndex > 0 ||
			pageSize !== DEFAULT_PAGE_SIZE ||
			Object.values(this.columnVisibility).some((visible) => visible === false) ||
			this.grouping.length > 0 ||
			Object.values(this.rowSelection).some(Boolean)
		);
	}

	/** Whether search-first mode still hides the rows (no filter set yet). */
	get waitingForSearch(): boolean {
		const options = this.#options();
		return Boolean(options.searchFirstMode || options.showSearchFirstComponent) && this.columnFilters.length === 0;
	}

	// ---- actions ---------------------------------------------------------------------------

	/** Sets the search text at once; the address follows 300 ms after the last change. */
	setSearch(text: string): void {
		const column = this.#options().searchColumn;
		if (column) this.#setColumnFilterValue(column, text === '' ? undefined : text);
		this.#options().onSearch?.(text);
		if (this.#searchTimer) clearTimeout(this.#searchTimer);
		this.#searchTimer = setTimeout(() => {
			this.#searchTimer = null;
			this.#writeAddress('replace', (params) => writeSearch(params, text));
		}, SEARCH_ADDRESS_DELAY_MS);
	}

	/** A filter from the filter editors: a value list, or a numeric or date range; no values removes it. */
	setFilter(columnId: string, values: readonly string[], numericRange?: readonly [number, number]): void {
		const value = numericRange ? [...numericRange] : values.length > 0 ? [...values] : undefined;
		this.#setColumnFilterValue(columnId, value);
		this.#writeFilters('replace');
	}

	/** Removes a column's filter as a step of its own (a new history entry). */
	clearFilter(columnId: string): void {
		this.#setColumnFilterValue(columnId, undefined);
		this.#writeFilters('push');
	}

	/** The column filter row's typed text (contains, case-insensitively); empty removes it. */
	setColumnText(columnId: string, text: string): void {
		this.#setColumnFilterValue(columnId, text === '' ? undefined : text);
		this.#writeFilters('replace');
	}

	/** Sorts by one column: ascending, or descending when it is ascending now. */
	toggleSort(columnId: string): void {
		const current = this.sorting.find((sort) => sort.id === columnId);
		this.#sorting.set([{ id: columnId, desc: current?.desc === false }]);
	}

	/** Adds the column as the next grouping level, or removes it when it is grouped. */
	toggleGrouping(columnId: string): void {
		const grouping = this.grouping;
		this.#grouping.set(grouping.includes(columnId) ? grouping.filter((id) => id !== columnId) : [...grouping, columnId]);
	}

	/** Shows or hides a column; only hidden columns are kept as entries. */
	toggleVisibility(columnId: string): void {
		const next = { ...this.columnVisibility };
		if (next[columnId] === false) delete next[columnId];
		else next[columnId] = false;
		this.#columnVisibility.set(next);
	}

	/** Goes to a page (from 0) and records it in the address as a new history entry. */
	setPage(pageIndex: number): void {
		const last = this.pageCount - 1;
		const index = Math.min(Math.max(0, Math.trunc(pageIndex)), last);
		this.#pagination.set({ ...this.pagination, pageIndex: index });
		this.#writePaging('push');
	}

	/** Changes the rows per page and returns to the first page. */
	setPageSize(pageSize: number): void {
		this.#pagination.set({ pageIndex: 0, pageSize });
		this.#writePaging('push');
	}

	/** Clears filters, sort, hidden columns, selection, paging and grouping, and the whole query string. */
	reset(): void {
		this.#cancelSearchWrite();
		this.#columnFilters.set([]);
		this.#sorting.set([]);
		this.#columnVisibility.set({});
		this.#rowSelection.set({});
		this.#grouping.set([]);
		this.#pagination.set({ pageIndex: 0, pageSize: DEFAULT_PAGE_SIZE });
		this.#replaceQuery(new URLSearchParams());
	}

	/** Applies a saved view: its sort, filters, grouping and hidden columns replace the current ones. */
	applyView(view: SavedView): void {
		this.#cancelSearchWrite();
		const config = view.config ?? {};
		this.#sorting.set(config.sorting ?? []);
		this.#columnFilters.set(config.columnFilters ?? []);
		this.#grouping.set(config.grouping ?? []);
		this.#columnVisibility.set(config.columnVisibility ?? {});
		this.#activeView = view;
		this.#writeAddress('replace', (params) => writeViewFilterKeys(params, config.columnFilters ?? []));
	}

	/** Marks a view active without applying it (one just saved from the current state). */
	setActiveView(view: SavedView | null): void {
		this.#activeView = view;
	}

	/** Leaves the active view: filters, sort and hidden columns cleared, default grouping and sort back. */
	clearView(): void {
		this.#cancelSearchWrite();
		const options = this.#options();
		this.#columnFilters.set([]);
		this.#sorting.set(options.defaultSorting ?? []);
		this.#columnVisibility.set({});
		this.#grouping.set(options.defaultGrouping ?? []);
		this.#activeView = null;
		this.#replaceQuery(new URLSearchParams());
	}

	/** The selected records, on every page and including those the filters hide now. */
	selectedRecords(): T[] {
		const selection = this.rowSelection;
		return this.#options().data.filter((record) => selection[String(record.id)]);
	}

	clearSelection(): void {
		this.#rowSelection.set({});
	}

	/** Takes records out of the selection (deleted ones), keeping the rest selected. */
	deselect(ids: readonly (string | number)[]): void {
		const next = { ...this.rowSelection };
		for (const id of ids) delete next[String(id)];
		this.#rowSelection.set(next);
	}

	expandAll(): void {
		this.#expanded.set(true);
	}

	collapseAll(): void {
		this.#expanded.set({});
	}

	/** The first value of a column that is not empty, over the given rows (default: all). */
	firstValue(columnId: string, rows: readonly RegisterRow<T>[] = this.table.getCoreRowModel().rows): unknown {
		for (const row of rows) {
			const value = row.getValue(columnId);
			if (!isEmptyValue(value)) return value;
		}
		return undefined;
	}

	/** Follows the address's `page` and `size` when they change (back, forward, a link). */
	followAddress(): void {
		const url = this.#address.url();
		untrack(() => this.#followPaging(url));
	}

	#followPaging(url: URL): void {
		const { page, size } = readRegisterAddress(url.searchParams, (id) => this.#isNumericColumn(id));
		const last = this.#addressPaging;
		this.#addressPaging = { page, size };
		if (last && last.page === page && last.size === size) return;
		const { pageIndex, pageSize } = this.pagination;
		const wanted = this.#pageIndexWithin(page - 1, size);
		if (pageIndex !== wanted || pageSize !== size) this.#pagination.set({ pageIndex: wanted, pageSize: size });
	}

	/** Stops the pending address write of the search (the component is going away). */
	dispose(): void {
		this.#cancelSearchWrite();
	}

	// ---- internals -------------------------------------------------------------------------

	#prepareColumns(columns: readonly RegisterColumn<T>[], selectable: boolean | undefined): RegisterColumn<T>[] {
		const hasSelect = columns.some((column) => column.id === SELECT_COLUMN_ID);
		const prepared = columns.map((column) => withRegisterDefaults(column));
		return selectable && !hasSelect ? [SELECT_COLUMN as RegisterColumn<T>, ...prepared] : prepared;
	}

	/** A page index that exists for `pageSize` rows a page (a link may name a page past the end). */
	#pageIndexWithin(pageIndex: number, pageSize: number): number {
		const rows = this.table.getPrePaginatedRowModel().rows.length;
		return Math.max(0, Math.min(pageIndex, Math.ceil(rows / pageSize) - 1));
	}

	#isNumericColumn(columnId: string): boolean {
		return typeof this.firstValue(columnId) === 'number';
	}

	#readAddress(url: URL): void {
		const read = readRegisterAddress(url.searchParams, (id) => this.#isNumericColumn(id));
		const filters: ColumnFiltersState = read.filters.map((filter) => ({ id: filter.columnId, value: columnFilterValue(filter) }));
		const searchColumn = this.#options().searchColumn;
		if (read.search !== '' && searchColumn) filters.push({ id: searchColumn, value: read.search });
		this.#columnFilters.set(filters.filter((filter) => this.table.getColumn(filter.id) !== undefined));
		this.#pagination.set({ pageIndex: this.#pageIndexWithin(read.page - 1, read.size), pageSize: read.size });
		this.#addressPaging = { page: read.page, size: read.size };
	}

	#setColumnFilterValue(columnId: string, value: unknown): void {
		const others = this.columnFilters.filter((filter) => filter.id !== columnId);
		this.#columnFilters.set(value === undefined ? others : [...others, { id: columnId, value }]);
	}

	#afterFiltersChange(): void {
		// A narrower list starts from its first page.
		if (this.pagination.pageIndex !== 0) this.#pagination.set({ ...this.pagination, pageIndex: 0 });
		this.#options().onColumnFiltersChange?.(this.columnFilters);
		this.#afterViewPartChange();
	}

	#afterGroupingChange(): void {
		// Group rows change what a page holds; the old page number may no longer exist.
		if (this.pagination.pageIndex !== 0) this.#pagination.set({ ...this.pagination, pageIndex: 0 });
		if (this.#options().defaultExpanded === true && this.grouping.length > 0) this.#expanded.set(true);
		this.#afterViewPartChange();
	}

	#afterSelectionChange(): void {
		const options = this.#options();
		options.onRowSelectionChange?.(this.rowSelection);
		options.onSelectionChange?.(this.selectedRecords());
	}

	#afterViewPartChange(): void {
		if (this.#activeView && !stillActive(this.viewState)) this.#activeView = null;
	}

	#cancelSearchWrite(): void {
		if (this.#searchTimer) clearTimeout(this.#searchTimer);
		this.#searchTimer = null;
	}

	#writeFilters(history: 'replace' | 'push'): void {
		this.#writeAddress(history, (params) => writeFilterKeys(params, this.activeFilters));
	}

	#writePaging(history: 'replace' | 'push'): void {
		this.#writeAddress(history, (params) => params);
	}

	/** Applies `change` to the current query, with the current page and size, and goes there. */
	#writeAddress(history: 'replace' | 'push', change: (params: URLSearchParams) => URLSearchParams): void {
		const url = new URL(this.#address.url());
		const { pageIndex, pageSize } = this.pagination;
		url.search = writePaging(change(url.searchParams), pageIndex + 1, pageSize).toString();
		this.#addressPaging = { page: pageIndex + 1, size: pageSize };
		this.#go(url, history);
	}

	#replaceQuery(params: URLSearchParams): void {
		const url = new URL(this.#address.url());
		url.search = params.toString();
		this.#addressPaging = { page: 1, size: DEFAULT_PAGE_SIZE };
		this.#go(url, 'replace');
	}

	/** Goes to `url` unless the address is there already (no empty history entries). */
	#go(url: URL, history: 'replace' | 'push'): void {
		const href = addressOf(url);
		if (href === addressOf(this.#address.url())) return;
		this.#address.go(href, history);
	}
}
