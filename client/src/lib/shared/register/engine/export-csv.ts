/**
 * CSV export: the visible columns (never the selection or menu column) over every record that
 * passes the filters, in the order the records were loaded, one line per record whatever the
 * grouping. UTF-8 with a byte-order mark so spreadsheets read accents correctly.
 */
import { ACTIONS_COLUMN_ID, SELECT_COLUMN_ID, columnIdOf, exportHeading, type NamedColumn } from './columns';

export const CSV_TYPE = 'text/csv;charset=utf-8;';
const BOM = '\uFEFF';

/** A column as the exports read it. */
export interface ExportColumn<T> {
	id: string;
	heading: string;
	value: (record: T, index: number) => unknown;
}

export interface ExportTable {
	headings: string[];
	rows: unknown[][];
}

type AccessorColumn<T> = NamedColumn & { accessorFn?: (record: T, index: number) => unknown };

function readPath(record: unknown, path: string): unknown {
	let value: unknown = record;
	for (const key of path.split('.')) {
		if (typeof value !== 'object' || value === null) return undefined;
		value = (value as Record<string, unknown>)[key];
	}
	return value;
}

/**
 * The export columns of a register: the visible ones in display order, without `select` and
 * `actions` and without columns that show no record value.
 */
export function exportColumns<T>(columns: readonly AccessorColumn<T>[], visible: (columnId: string) => boolean): ExportColumn<T>[] {
	const chosen: ExportColumn<T>[] = [];
	for (const column of columns) {
		const id = columnIdOf(column);
		if (id === '' || id === SELECT_COLUMN_ID || id === ACTIONS_COLUMN_ID || !visible(id)) continue;
		const { accessorFn, accessorKey } = column;
		let value: ((record: T, index: number) => unknown) | undefined;
		if (accessorFn) value = accessorFn;
		else if (typeof accessorKey === 'string') value = (record) => readPath(record, accessorKey);
		if (value) chosen.push({ id, heading: exportHeading(column), value });
	}
	return chosen;
}

/** Headings and cell values of the records, in the order given. */
export function exportRows<T>(columns: readonly ExportColumn<T>[], records: readonly T[]): ExportTable {
	return {
		headings: columns.map((column) => column.heading),
		rows: records.map((record, index) => columns.map((column) => column.value(record, index)))
	};
}

/** A cell as text: strings as they are, numbers and booleans as text, a date as a local date, objects as JSON. */
export function cellText(value: unknown): string {
	if (value === null || value === undefined) return '';
	if (typeof value === 'string') return value;
	if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
	if (value instanceof Date) return value.toLocaleDateString();
	return JSON.stringify(value) ?? '';
}

const FORMULA_START = /^[=+\-@\t\r]/;
const PLAIN_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/**
 * Text typed by people that a spreadsheet would run as a formula ("=HYPERLINK(...)", "+1+2",
 * "@SUM(...)", a leading tab or carriage return) gets a leading apostrophe, so it opens as the
 * text it is. Numbers, and texts that are a plain number ("-12.5"), stay as they are.
 */
function guarded(value: unknown, text: string): string {
	if (typeof value !== 'string' || !FORMULA_START.test(text) || PLAIN_NUMBER.test(text)) return text;
	return `'${text}`;
}

/** One field: quoted, inner quotes doubled, when it holds a comma, a quote or a line break. */
export function csvField(value: unknown): string {
	const text = guarded(value, cellText(value));
	return /[",\n\r]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** The file's text: byte-order mark, heading line, one line per row, lines ended by line feeds between them. */
export function csvText(headings: readonly string[], rows: readonly (readonly unknown[])[]): string {
	const lines = [headings.map(csvField).join(',')];
	for (const row of rows) lines.push(row.map(csvField).join(','));
	return BOM + lines.join('\n');
}

export function csvBlob(text: string): Blob {
	return new Blob([text], { type: CSV_TYPE });
}
