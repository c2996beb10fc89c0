/**
 * A register's state in its page address, so that a link reproduces what the user saw:
 * `search`, `filter_<columnId>`, `page` (from 1) and `size`.
 *
 * A filter's values are joined by commas. A value that itself holds a comma would be split
 * apart by that form, so when any value has a comma (or the first one begins with the marker
 * `~`) the key is written in the encoded form instead: `~` followed by the values, each passed
 * through `encodeURIComponent` (which turns a comma into "%2C"), joined by commas. Values without
 * a comma keep the plain form, so ordinary links stay readable and older links still open.
 *
 *     filter_status=Open,Closed
 *     filter_company=~Smith%2C%20Jones,Acme      ("Smith, Jones" and "Acme")
 */
import type { ActiveFilter } from './filters';

export const FILTER_PREFIX = 'filter_';
export const DEFAULT_PAGE_SIZE = 50;
export const PAGE_SIZES: readonly number[] = [20, 50, 100, 200, 500];
export const MAX_PAGE_SIZE = 500;

const ENCODED_MARK = '~';

export interface RegisterAddress {
	search: string;
	filters: ActiveFilter[];
	/** Page number from 1. */
	page: number;
	size: number;
}

/** The address text of a filter's values. */
export function encodeFilterValues(values: readonly string[]): string {
	const needsEncoding = values.some((value) => value.includes(',')) || (values[0] ?? '').startsWith(ENCODED_MARK);
	if (!needsEncoding) return values.join(',');
	return ENCODED_MARK + values.map((value) => encodeURIComponent(value)).join(',');
}

/** The values of a filter key, in either form. A malformed encoded part is kept as it stands. */
export function decodeFilterValues(text: string): string[] {
	if (!text.startsWith(ENCODED_MARK)) return text.split(',');
	return text
		.slice(ENCODED_MARK.length)
		.split(',')
		.map((part) => {
			try {
				return decodeURIComponent(part);
			} catch {
				return part;
			}
		});
}

function positiveInteger(text: string | null): number | null {
	if (text === null || !/^\d+$/.test(text.trim())) return null;
	const number = Number(text);
	return number >= 1 && Number.isSafeInteger(number) ? number : null;
}

/**
 * Reads the register's keys. A filter key whose column is numeric and whose value has exactly
 * two numeric parts becomes a numeric range; any other a value list. A page below 1 or a size
 * that is not a whole number from 1 to 500 falls back to the default.
 */
export function readRegisterAddress(
	params: URLSearchParams,
	isNumericColumn: (columnId: string) => boolean
): RegisterAddress {
	const filters: ActiveFilter[] = [];
	for (const [key, text] of params) {
		if (!key.startsWith(FILTER_PREFIX) || text === '') continue;
		const columnId = key.slice(FILTER_PREFIX.length);
		if (columnId === '' || filters.some((filter) => filter.columnId === columnId)) continue;
		const values = decodeFilterValues(text);
		const [min = Number.NaN, max = Number.NaN] = values.map((value) => (value.trim() === '' ? Number.NaN : Number(value)));
		if (isNumericColumn(columnId) && values.length === 2 && Number.isFinite(min) && Number.isFinite(max)) {
			filters.push({ columnId, values, numericRange: [min, max] });
		} else {
			filters.push({ columnId, values });
		}
	}
	const size = positiveInteger(params.get('size'));
	return {
		search: params.get('search') ?? '',
		filters,
		page: positiveInteger(params.get('page')) ?? 1,
		size: size !== null && size <= MAX_PAGE_SIZE ? size : DEFAULT_PAGE_SIZE
	};
}

/** The address text of one active filter, or '' when it has nothing to write. */
export function filterKeyValue(filter: ActiveFilter): string {
	if (filter.numericRange) return `${filter.numericRange[0]},${filter.numericRange[1]}`;
	return filter.values.length === 0 ? '' : encodeFilterValues(filter.values);
}

function withoutFilterKeys(params: URLSearchParams): URLSearchParams {
	const next = new URLSearchParams(params);
	for (const key of [...next.keys()]) if (key.startsWith(FILTER_PREFIX)) next.delete(key);
	return next;
}

/** A copy of `params` whose `filter_` keys are exactly the active filters with values. */
export function writeFilterKeys(params: URLSearchParams, filters: readonly ActiveFilter[]): URLSearchParams {
	const next = withoutFilterKeys(params);
	for (const filter of filters) {
		const value = filterKeyValue(filter);
		if (value !== '') next.set(FILTER_PREFIX + filter.columnId, value);
	}
	return next;
}

/** A copy of `params` with the search text set, or removed when empty. */
export function writeSearch(params: URLSearchParams, search: string): URLSearchParams {
	const next = new URLSearchParams(params);
	if (search === '') next.delete('search');
	else next.set('search', search);
	return next;
}

/** A copy of `params` with `page` (from 1) and `size`. */
export function writePaging(params: URLSearchParams, page: number, size: number): URLSearchParams {
	const next = new URLSearchParams(params);
	next.set('page', String(page));
	next.set('size', String(size));
	return next;
}

/**
 * The address after applying a saved view: no `search` and no `filter_` keys but one per filter
 * of the view (lists joined as above, other values as text).
 */
export function writeViewFilterKeys(
	params: URLSearchParams,
	columnFilters: readonly { id: string; value: unknown }[]
): URLSearchParams {
	const next = withoutFilterKeys(params);
	next.delete('search');
	for (const { id, value } of columnFilters) {
		if (value === undefined || value === null || value === '') continue;
		const text = Array.isArray(value) ? encodeFilterValues(value.map(String)) : String(value);
		if (text !== '') next.set(FILTER_PREFIX + id, text);
	}
	return next;
}
