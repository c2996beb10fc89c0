/**
 * The columns of a register and the table features every register is built with. A page
 * declares `RegisterColumn<T>`s (table-core column definitions whose `meta` is
 * `RegisterColumnMeta`); the texts a column is known by in menus, chips and exports come from the
 * helpers below so that every part of the register names a column the same way.
 */
import {
	aggregationFn_count,
	aggregationFn_max,
	aggregationFn_mean,
	aggregationFn_min,
	aggregationFn_sum,
	aggregationFn_uniqueCount,
	columnFilteringFeature,
	columnGroupingFeature,
	columnPinningFeature,
	columnSizingFeature,
	columnVisibilityFeature,
	createExpandedRowModel,
	createGroupedRowModel,
	createPaginatedRowModel,
	createSortedRowModel,
	filterFn_equals,
	filterFn_includesString,
	filterFn_inNumberRange,
	metaHelper,
	rowAggregationFeature,
	rowExpandingFeature,
	rowPaginationFeature,
	rowSelectionFeature,
	rowSortingFeature,
	sortFn_alphanumeric,
	sortFn_basic,
	sortFn_datetime,
	sortFn_text,
	tableFeatures,
	type ColumnDef,
	type RowData
} from '@tanstack/table-core';
import { createRegisterFilteredRowModel } from './row-models';
import { dateRangeFilter, numericRangeFilter, valueFilter } from './filters';
import { sortByInstant, sortByPersonName, sortSizeMissingFirst } from './sorting';

/** What a page may say about a column beyond table-core's own definition. */
export interface RegisterColumnMeta {
	/** Heading in exports when the header is not plain text. */
	displayName?: string;
	/** Label in the column menu when the header is not plain text. */
	label?: string;
	/** The column holds several values (a list of people); each display value is a filter option. */
	isMultiValue?: boolean;
	getDisplayValues?: (value: unknown) => string[];
	type?: 'multiOption' | 'date';
	options?: { value: string; label: string }[];
}

/** Passed to every cell: callbacks and flags the page sets. */
export interface RegisterTableMeta {
	onOrganisationClick?: (organisationId: string) => void;
	onUserClick?: (userId: string) => void;
	[flag: string]: unknown;
}

/**
 * Everything a register does: filtering, sorting, grouping with sums, expanding groups, pages,
 * selection, hiding and pinning columns. The reactivity binding is added where the table is
 * built (the interface binds it to runes; tests and benchmarks to a plain store).
 */
export const registerFeatures = tableFeatures({
	columnFilteringFeature,
	filteredRowModel: createRegisterFilteredRowModel(),
	filterFns: {
		includesString: filterFn_includesString,
		equals: filterFn_equals,
		inNumberRange: filterFn_inNumberRange,
		value: valueFilter,
		dateRange: dateRangeFilter,
		numericRange: numericRangeFilter
	},
	rowSortingFeature,
	sortedRowModel: createSortedRowModel(),
	sortFns: {
		alphanumeric: sortFn_alphanumeric,
		basic: sortFn_basic,
		datetime: sortFn_datetime,
		text: sortFn_text,
		instant: sortByInstant,
		personName: sortByPersonName,
		sizeMissingFirst: sortSizeMissingFirst
	},
	columnGroupingFeature,
	groupedRowModel: createGroupedRowModel(),
	rowAggregationFeature,
	aggregationFns: {
		sum: aggregationFn_sum,
		count: aggregationFn_count,
		min: aggregationFn_min,
		max: aggregationFn_max,
		mean: aggregationFn_mean,
		uniqueCount: aggregationFn_uniqueCount
	},
	rowExpandingFeature,
	expandedRowModel: createExpandedRowModel(),
	rowPaginationFeature,
	paginatedRowModel: createPaginatedRowModel(),
	rowSelectionFeature,
	columnVisibilityFeature,
	columnPinningFeature,
	columnSizingFeature,
	columnMeta: metaHelper<RegisterColumnMeta>(),
	tableMeta: metaHelper<RegisterTableMeta>()
});

export type RegisterFeatures = typeof registerFeatures;

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- each column keeps its own value type
export type RegisterColumn<T extends RowData> = ColumnDef<RegisterFeatures, T, any>;

/** The selection column and the row-menu column: never exported, filtered or grouped. */
export const SELECT_COLUMN_ID = 'select';
export const ACTIONS_COLUMN_ID = 'actions';

/** Columns without a box in the column filter row. */
export const NO_FILTER_BOX_COLUMNS: readonly string[] = [
	'dateModified',
	'revisionDate',
	'size',
	'dateCreated',
	'logoUrl',
	'memberCount'
];

/** The parts of a column definition the naming helpers read. */
export interface NamedColumn {
	id?: string;
	accessorKey?: unknown;
	header?: unknown;
	meta?: RegisterColumnMeta;
}

/** The column's id: its `id`, else its `accessorKey` (dots included, as table-core names it). */
export function columnIdOf(column: NamedColumn): string {
	if (column.id) return column.id;
	if (typeof column.accessorKey === 'string') return column.accessorKey;
	return '';
}

function plainHeader(column: NamedColumn): string | undefined {
	return typeof column.header === 'string' ? column.header : undefined;
}

function upperFirst(text: string): string {
	return text.charAt(0).toUpperCase() + text.slice(1);
}

/** "permitTypeName" → "Permit Type Name". */
export function splitId(id: string): string {
	return upperFirst(id.replace(/([A-Z])/g, ' $1').trim());
}

/** The name in the filter and group menus and on chips: the header text, else the id split into words. */
export function columnLabel(column: NamedColumn): string {
	return plainHeader(column) ?? splitId(columnIdOf(column));
}

/** The name in the column menu. */
export function columnMenuLabel(column: NamedColumn): string {
	const plain = plainHeader(column);
	if (plain !== undefined) return plain;
	if (column.meta?.label) return column.meta.label;
	const id = columnIdOf(column);
	if (id === 'dateCreated') return 'Date';
	return upperFirst(id);
}

/** The heading of the column in CSV and PDF exports. */
export function exportHeading(column: NamedColumn): string {
	return plainHeader(column) ?? column.meta?.displayName ?? column.meta?.label ?? columnIdOf(column);
}

/** Whether the column has a box in the column filter row. */
export function hasFilterBox(column: NamedColumn & { enableColumnFilter?: boolean }): boolean {
	if (column.enableColumnFilter === false) return false;
	const id = columnIdOf(column);
	return id !== SELECT_COLUMN_ID && id !== ACTIONS_COLUMN_ID && !NO_FILTER_BOX_COLUMNS.includes(id);
}
