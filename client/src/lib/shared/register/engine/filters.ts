/**
 * Filtering a register: the row tests behind each kind of filter, what the filter editors offer
 * (value options with counts, the numeric slider's range, date presets) and how an active filter
 * is written on its chip. Everything here works on plain values, so the editors, the address and
 * the table read one set of rules.
 */
import { constructFilterFn } from '@tanstack/table-core';
import { isValid, startOfDay, subDays } from 'date-fns';
import { formatRegisterDate, readRegisterDate } from '$lib/shared/format/dates';
import { formatBytes } from '$lib/shared/storage/bytes';
import type { RegisterColumnMeta } from './columns';

/** One filtered column as the toolbar holds it. Date ranges keep [startISO, endISO] in `values`. */
export interface ActiveFilter {
	columnId: string;
	values: string[];
	numericRange?: [number, number];
}

export type FilterKind = 'date' | 'numeric' | 'values';

/** Columns filtered by a date range whatever their values. */
export const DATE_RANGE_COLUMNS: readonly string[] = ['dateModified', 'revisionDate'];

function isObject(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null;
}

/**
 * The text a value is known by in value lists, group rows and searches: the value itself; for an
 * object its `name`, else "{firstName} {lastName}", else its JSON; '' for nothing.
 */
export function displayText(value: unknown): string {
	if (value === null || value === undefined) return '';
	if (typeof value === 'string') return value;
	if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
	if (value instanceof Date) return value.toISOString();
	if (isObject(value)) {
		if (typeof value.name === 'string' && value.name !== '') return value.name;
		const first = typeof value.firstName === 'string' ? value.firstName : '';
		const last = typeof value.lastName === 'string' ? value.lastName : '';
		if (first !== '' || last !== '') return `${first} ${last}`.trim();
	}
	return JSON.stringify(value) ?? '';
}

/** The display texts of one cell: each of `getDisplayValues` for a multi-value column. */
export function displayValues(value: unknown, meta?: RegisterColumnMeta): string[] {
	if (meta?.isMultiValue) {
		if (meta.getDisplayValues) return meta.getDisplayValues(value);
		if (Array.isArray(value)) return value.map(displayText);
	}
	return [displayText(value)];
}

function isEmpty(value: unknown): boolean {
	return value === null || value === undefined || value === '';
}

type ColumnTable = { getColumn: (id: string) => unknown };

/**
 * The meta of the column a row is tested on, for multi-value columns. A filter pass tests every
 * row of one table against one column, so the answer is kept for the pass instead of looking the
 * column up again for each row; the table starts each pass with `resolveFilterValue`, which
 * forgets it (columns may have changed since).
 */
let lastTable: ColumnTable | null = null;
let lastColumnId = '';
let lastMeta: RegisterColumnMeta | undefined;
function metaOf(table: ColumnTable, columnId: string): RegisterColumnMeta | undefined {
	if (table !== lastTable || columnId !== lastColumnId) {
		const column = table.getColumn(columnId) as { columnDef?: { meta?: RegisterColumnMeta } } | undefined;
		lastTable = table;
		lastColumnId = columnId;
		lastMeta = column?.columnDef?.meta;
	}
	return lastMeta;
}

function listHas(list: readonly unknown[], text: string): boolean {
	return list.includes(text);
}

/**
 * The value-column rule: no value passes everything; a list passes rows having one of its
 * display texts (an empty list passes everything); a string passes rows whose display text
 * contains it, ignoring case.
 */
export const valueFilter = constructFilterFn({
	filter: (dataValue: unknown, filterValue: unknown, row, columnId) => {
		if (filterValue === undefined || filterValue === null) return true;
		const meta = metaOf(row.table, columnId);
		if (Array.isArray(filterValue)) {
			if (filterValue.length === 0) return true;
			if (!meta?.isMultiValue) return listHas(filterValue, displayText(dataValue));
			return displayValues(dataValue, meta).some((text) => listHas(filterValue, text));
		}
		const needle = String(filterValue).toLowerCase();
		if (!meta?.isMultiValue) return displayText(dataValue).toLowerCase().includes(needle);
		return displayValues(dataValue, meta).some((text) => text.toLowerCase().includes(needle));
	},
	autoRemove: (filterValue: unknown) =>
		filterValue === undefined || filterValue === null || filterValue === '' || (Array.isArray(filterValue) && filterValue.length === 0),
	resolveFilterValue: (filterValue: unknown) => {
		lastTable = null;
		return filterValue;
	}
});

/** The last millisecond of the local day an instant falls in. */
function endOfLocalDay(iso: string): number {
	const end = new Date(iso);
	end.setHours(23, 59, 59, 999);
	return end.getTime();
}

/** [startISO, endISO]: rows whose date lies between them, the end day included to its last millisecond. */
export const dateRangeFilter = constructFilterFn({
	filter: (dataValue: unknown, filterValue: unknown) => {
		if (!Array.isArray(filterValue) || filterValue.length !== 2) return true;
		const date = readRegisterDate(dataValue);
		if (date === null || !isValid(date)) return false;
		const start = new Date(String(filterValue[0])).getTime();
		const end = endOfLocalDay(String(filterValue[1]));
		const time = date.getTime();
		return !(time < start) && !(time > end);
	},
	autoRemove: (filterValue: unknown) => !Array.isArray(filterValue) || filterValue.length !== 2
});

function asNumber(value: unknown): number | null {
	if (typeof value === 'number') return Number.isFinite(value) ? value : null;
	if (typeof value === 'string' && value.trim() !== '') {
		const number = Number(value);
		return Number.isFinite(number) ? number : null;
	}
	return null;
}

/** [min, max], both inclusive; rows without a value are left out. */
export const numericRangeFilter = constructFilterFn({
	filter: (dataValue: unknown, filterValue: unknown) => {
		if (!Array.isArray(filterValue)) return true;
		const value = asNumber(dataValue);
		if (value === null) return false;
		const min = asNumber(filterValue[0]);
		const max = asNumber(filterValue[1]);
		return (min === null || value >= min) && (max === null || value <= max);
	},
	autoRemove: (filterValue: unknown) => !Array.isArray(filterValue)
});

/**
 * The editor a column gets: a date range for the date-range columns, a numeric range when the
 * first present value (over the unfiltered rows, in order) is a number, else a value list. Empty
 * leading values are skipped so that a record missing the value does not decide the kind.
 */
export function filterKindOf(columnId: string, columnValues: Iterable<unknown>): FilterKind {
	if (DATE_RANGE_COLUMNS.includes(columnId)) return 'date';
	for (const value of columnValues) {
		if (isEmpty(value)) continue;
		return typeof value === 'number' ? 'numeric' : 'values';
	}
	return 'values';
}

export interface ValueOption {
	/** The display text, which is also the filter value. */
	value: string;
	/** Number of rows having it. */
	count: number;
}

/** The distinct display texts of a column over the unfiltered rows, in first-seen order, with counts. */
export function valueOptions(columnValues: Iterable<unknown>, meta?: RegisterColumnMeta): ValueOption[] {
	const counts = new Map<string, number>();
	for (const value of columnValues) {
		for (const text of new Set(displayValues(value, meta))) {
			if (text === '') continue;
			counts.set(text, (counts.get(text) ?? 0) + 1);
		}
	}
	return [...counts].map(([value, count]) => ({ value, count }));
}

/** The select-all tick of a value list: everything chosen clears the filter, else all are chosen. */
export function toggleAllValues(options: ValueOption[], chosen: readonly string[]): string[] {
	const all = options.map((option) => option.value);
	return all.every((value) => chosen.includes(value)) ? [] : all;
}

/** Choosing one option of a value list; an empty result means the filter goes. */
export function toggleValue(chosen: readonly string[], value: string): string[] {
	return chosen.includes(value) ? chosen.filter((v) => v !== value) : [...chosen, value];
}

export interface SliderRange {
	min: number;
	max: number;
	step: number;
}

/**
 * The numeric slider over the unfiltered rows: smallest to largest value (0 to 100 when there is
 * no number). Above 100 the step is 10^(⌊log10(max − min)⌋ − 1), else 1; when every value is the
 * same the step is 1, never 0.
 */
export function sliderRange(columnValues: Iterable<unknown>): SliderRange {
	let min = Number.POSITIVE_INFINITY;
	let max = Number.NEGATIVE_INFINITY;
	for (const value of columnValues) {
		if (typeof value !== 'number' || !Number.isFinite(value)) continue;
		if (value < min) min = value;
		if (value > max) max = value;
	}
	if (min > max) return { min: 0, max: 100, step: 1 };
	const spread = max - min;
	const step = max > 100 && spread > 0 ? 10 ** (Math.floor(Math.log10(spread)) - 1) : 1;
	return { min, max, step };
}

/** An end of a numeric range as shown under the slider and on the chip. */
export function formatRangeEnd(columnId: string, value: number): string {
	return columnId === 'size' ? formatBytes(value) : value.toLocaleString();
}

export interface DatePreset {
	label: string;
	days: number;
}

export const DATE_PRESETS: readonly DatePreset[] = [
	{ label: 'Last 7 days', days: 7 },
	{ label: 'Last 14 days', days: 14 },
	{ label: 'Last 30 days', days: 30 },
	{ label: 'Last 90 days', days: 90 },
	{ label: 'Last 365 days', days: 365 }
];

/** A preset as [startISO, endISO]: today and the days before it, local days. */
export function presetRange(preset: DatePreset, now = new Date()): [string, string] {
	const today = startOfDay(now);
	return [subDays(today, preset.days - 1).toISOString(), today.toISOString()];
}

/** The chip's text after the column label. */
export function chipText(filter: ActiveFilter): string {
	if (filter.numericRange) {
		const [min, max] = filter.numericRange;
		return `${formatRangeEnd(filter.columnId, min)} - ${formatRangeEnd(filter.columnId, max)}`;
	}
	if (DATE_RANGE_COLUMNS.includes(filter.columnId) && filter.values.length === 2) {
		return `${formatRegisterDate(filter.values[0])} - ${formatRegisterDate(filter.values[1])}`;
	}
	const shown = filter.values.slice(0, 2).join(', ');
	const more = filter.values.length - 2;
	return more > 0 ? `${shown} + ${more} more` : shown;
}

/** The table-core filter value of an active filter. */
export function columnFilterValue(filter: ActiveFilter): unknown {
	return filter.numericRange ? [...filter.numericRange] : [...filter.values];
}

/** Active filters back from table-core's column filters (a saved view, a reset). */
export function activeFiltersOf(
	columnFilters: readonly { id: string; value: unknown }[],
	searchColumn?: string
): ActiveFilter[] {
	const filters: ActiveFilter[] = [];
	for (const { id, value } of columnFilters) {
		if (id === searchColumn) continue;
		if (Array.isArray(value)) {
			const [min, max] = value as unknown[];
			if (value.length === 2 && typeof min === 'number' && typeof max === 'number') {
				filters.push({ columnId: id, values: value.map(String), numericRange: [min, max] });
			} else {
				filters.push({ columnId: id, values: value.map((part) => String(part)) });
			}
		} else if (!isEmpty(value)) {
			filters.push({ columnId: id, values: [String(value)] });
		}
	}
	return filters;
}
