/**
 * Spreadsheet contents as a grid of texts for the read-only view: cell values turned into what a
 * spreadsheet shows, CSV text split into rows, and the cap on what is shown at once.
 */

export const MAX_ROWS = 5000;
export const MAX_COLUMNS = 50;

/** A cell's value as the spreadsheet library gives it, shown as text. */
export function cellText(value: unknown): string {
	if (value === null || value === undefined) return '';
	if (typeof value === 'boolean') return value ? 'TRUE' : 'FALSE';
	if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
	if (typeof value === 'string') return value;
	if (value instanceof Date) return Number.isNaN(value.getTime()) ? '' : value.toISOString().slice(0, 10);
	if (typeof value === 'object') {
		const cell = value as Record<string, unknown>;
		if (Array.isArray(cell.richText)) {
			return cell.richText.map((run) => (run && typeof run === 'object' ? cellText((run as { text?: unknown }).text) : '')).join('');
		}
		if ('error' in cell) return cellText(cell.error);
		if ('formula' in cell || 'sharedFormula' in cell) return cellText(cell.result);
		if ('text' in cell) return cellText(cell.text);
	}
	return '';
}

export interface CappedGrid {
	rows: string[][];
	totalRows: number;
	totalColumns: number;
	shownColumns: number;
}

/** At most the first 5,000 rows and 50 columns; every shown row has the same width. */
export function capGrid(rows: readonly (readonly string[])[], maxRows = MAX_ROWS, maxColumns = MAX_COLUMNS): CappedGrid {
	const totalColumns = rows.reduce((widest, row) => Math.max(widest, row.length), 0);
	const shownColumns = Math.min(totalColumns, maxColumns);
	const shown = rows.slice(0, maxRows).map((row) => Array.from({ length: shownColumns }, (_, index) => row[index] ?? ''));
	return { rows: shown, totalRows: rows.length, totalColumns, shownColumns };
}

/** The notice shown when the grid was cut, else null. */
export function capNotice(grid: CappedGrid): string | null {
	if (grid.rows.length >= grid.totalRows && grid.shownColumns >= grid.totalColumns) return null;
	return `Large dataset: Showing first ${grid.rows.length} rows of ${grid.totalRows}, ${grid.shownColumns} columns of ${grid.totalColumns} for performance.`;
}

/** Column letters as a spreadsheet names them: 0 → A, 25 → Z, 26 → AA. */
export function columnLabel(index: number): string {
	let label = '';
	for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) label = String.fromCharCode(65 + ((n - 1) % 26)) + label;
	return label;
}

/** CSV text in rows: quoted fields may hold commas, line breaks and doubled quotes. */
export function parseCsv(text: string): string[][] {
	const rows: string[][] = [];
	let row: string[] = [];
	let field = '';
	let quoted = false;
	const source = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
	for (let index = 0; index < source.length; index += 1) {
		const char = source[index]!;
		if (quoted) {
			if (char === '"' && source[index + 1] === '"') {
				field += '"';
				index += 1;
			} else if (char === '"') quoted = false;
			else field += char;
		} else if (char === '"' && field === '') quoted = true;
		else if (char === ',') {
			row.push(field);
			field = '';
		} else if (char === '\n' || char === '\r') {
			if (char === '\r' && source[index + 1] === '\n') index += 1;
			row.push(field);
			rows.push(row);
			row = [];
			field = '';
		} else field += char;
	}
	if (field !== '' || row.length > 0) {
		row.push(field);
		rows.push(row);
	}
	return rows;
}
