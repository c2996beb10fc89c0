/**
 * The tile view's own search, filters, one level of grouping and pages, over the same rows as the
 * list. Value filters match the shown text; date ranges end at the last millisecond of the local
 * end day and size ranges are inclusive, by the list view's own rules, so both views keep the same
 * documents for the same filter.
 */
import { dateRangeFilter, numericRangeFilter } from '$lib/shared/register/engine';
import type { RegisterRow } from '../document-rows';

export const TILE_PAGE_SIZE = 20;

/** The fields tiles can be filtered and grouped by, with their labels. */
export const TILE_FIELDS = [
	{ id: 'documentName', label: 'Document Name' },
	{ id: 'documentNumber', label: 'Document Number' },
	{ id: 'discipline', label: 'Discipline' },
	{ id: 'status', label: 'Status' },
	{ id: 'type', label: 'Type' },
	{ id: 'revision', label: 'Revision' },
	{ id: 'fileName', label: 'File Name' }
] as const;

export type TileField = (typeof TILE_FIELDS)[number]['id'];
export type TileDateField = 'dateModified' | 'revisionDate';

export const TILE_DATE_FIELDS: readonly { id: TileDateField; label: string }[] = [
	{ id: 'dateModified', label: 'Date Modified' },
	{ id: 'revisionDate', label: 'Revision Date' }
];

export const NO_VALUE = 'No Value';

const MB = 1024 * 1024;

/** The size ranges the tile filter offers, inclusive. */
export const TILE_SIZE_RANGES: readonly { label: string; range: readonly [number, number] }[] = [
	{ label: 'Under 1 MB', range: [0, MB - 1] },
	{ label: '1 MB to 10 MB', range: [MB, 10 * MB - 1] },
	{ label: '10 MB to 100 MB', range: [10 * MB, 100 * MB - 1] },
	{ label: '100 MB and over', range: [100 * MB, Number.MAX_SAFE_INTEGER] }
];

export interface TileQuery {
	search: string;
	/** Chosen values per field; an empty or missing list does not filter. */
	values: Partial<Record<TileField, readonly string[]>>;
	/** [startISO, endISO] per date field. */
	dates: Partial<Record<TileDateField, readonly [string, string]>>;
	/** Inclusive byte range. */
	size: readonly [number, number] | null;
	groupBy: TileField | null;
	pageIndex: number;
	pageSize: number;
}

export const EMPTY_TILE_QUERY: TileQuery = {
	search: '',
	values: {},
	dates: {},
	size: null,
	groupBy: null,
	pageIndex: 0,
	pageSize: TILE_PAGE_SIZE
};

export function fieldText(row: RegisterRow, field: TileField): string {
	return row[field] ?? '';
}

export function fieldLabel(field: TileField): string {
	return TILE_FIELDS.find((entry) => entry.id === field)?.label ?? field;
}

/** Whether "Reset" has anything to undo. */
export function hasTileQuery(query: TileQuery): boolean {
	return (
		query.search !== '' ||
		Object.values(query.values).some((list) => (list?.length ?? 0) > 0) ||
		Object.keys(query.dates).length > 0 ||
		query.size !== null ||
		query.groupBy !== null
	);
}

// The list view's row tests take a row for multi-value columns only; these fields are plain.
const noRow = undefined as never;

/** The searched text of a row, kept per row: a keystroke searches every row again. */
const searchTexts = new WeakMap<RegisterRow, string>();
function tileSearchText(row: RegisterRow): string {
	let text = searchTexts.get(row);
	if (text === undefined) {
		text = [row.fileName, row.documentName, row.documentNumber].map((part) => (part ?? '').toLowerCase()).join('\n');
		searchTexts.set(row, text);
	}
	return text;
}

export function matchesTile(row: RegisterRow, query: TileQuery, needle = query.search.trim().toLowerCase()): boolean {
	if (needle !== '' && !tileSearchText(row).includes(needle)) return false;
	for (const [field, chosen] of Object.entries(query.values) as [TileField, readonly string[] | undefined][]) {
		if (chosen && chosen.length > 0 && !chosen.includes(fieldText(row, field))) return false;
	}
	for (const [field, range] of Object.entries(query.dates) as [TileDateField, readonly [string, string] | undefined][]) {
		if (range && !dateRangeFilter.filter(row[field], [...range], noRow, field)) return false;
	}
	if (query.size && !numericRangeFilter.filter(row.size, [...query.size], noRow, 'size')) return false;
	return true;
}

export interface TileSection {
	/** The group's value ("" for none) and its heading "{label}: {value}". */
	value: string;
	heading: string;
	/** Documents in the whole group, on every page. */
	count: number;
	rows: RegisterRow[];
}

export interface TilePage {
	/** Documents passing search and filters. */
	total: number;
	pageIndex: number;
	pageCount: number;
	/** One untitled section when not grouped. */
	sections: TileSection[];
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/**
 * The filtered tiles of one page. Grouped, the tiles are ordered by their group's value (as text,
 * "No Value" where empty) before the page is cut, and the page's tiles are shown under their groups.
 */
export function tilePage(rows: readonly RegisterRow[], query: TileQuery): TilePage {
	const needle = query.search.trim().toLowerCase();
	let kept = rows.filter((row) => matchesTile(row, query, needle));
	const group = query.groupBy;
	const counts = new Map<string, number>();
	if (group) {
		// Rows go to their group in order; the groups are sorted once, by their values as text.
		const buckets = new Map<string, RegisterRow[]>();
		for (const row of kept) {
			const key = fieldText(row, group);
			const bucket = buckets.get(key);
			if (bucket) bucket.push(row);
			else buckets.set(key, [row]);
		}
		const keys = [...buckets.keys()].sort((a, b) => collator.compare(a || NO_VALUE, b || NO_VALUE));
		kept = [];
		for (const key of keys) {
			const bucket = buckets.get(key)!;
			counts.set(key, bucket.length);
			for (const row of bucket) kept.push(row);
		}
	}
	const pageSize = Math.max(1, query.pageSize);
	const pageCount = Math.max(1, Math.ceil(kept.length / pageSize));
	const pageIndex = Math.min(Math.max(0, query.pageIndex), pageCount - 1);
	const shown = kept.slice(pageIndex * pageSize, (pageIndex + 1) * pageSize);
	if (!group) return { total: kept.length, pageIndex, pageCount, sections: [{ value: '', heading: '', count: kept.length, rows: shown }] };
	const sections: TileSection[] = [];
	for (const row of shown) {
		const value = fieldText(row, group);
		let section = sections.at(-1);
		if (!section || section.value !== value) {
			section = { value, heading: `${fieldLabel(group)}: ${value || NO_VALUE}`, count: counts.get(value) ?? 0, rows: [] };
			sections.push(section);
		}
		section.rows.push(row);
	}
	return { total: kept.length, pageIndex, pageCount, sections };
}

/** The values a field's filter offers over all rows, as text, with counts; empty values are left out. */
export function tileValueOptions(rows: readonly RegisterRow[], field: TileField): { value: string; count: number }[] {
	const counts = new Map<string, number>();
	for (const row of rows) {
		const value = fieldText(row, field);
		if (value !== '') counts.set(value, (counts.get(value) ?? 0) + 1);
	}
	return [...counts]
		.map(([value, count]) => ({ value, count }))
		.sort((a, b) => collator.compare(a.value, b.value));
}

/** "{n} document(s)" on a section's badge. */
export function documentCount(n: number): string {
	return `${n} document${n === 1 ? '' : 's'}`;
}
