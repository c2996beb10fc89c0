/**
 * Reads spreadsheet files into capped text grids: workbooks through the spreadsheet library
 * (loaded only when a workbook is opened), CSV by the parser in spreadsheet-grid.ts. Only the rows
 * and columns that will be shown are turned into text.
 */
import { capGrid, cellText, MAX_COLUMNS, MAX_ROWS, parseCsv, type CappedGrid } from './spreadsheet-grid';

export interface SheetContent {
	name: string;
	/** Null when the sheet has nothing to show; `empty` then says why. */
	grid: CappedGrid | null;
	empty: 'This worksheet is empty' | 'No data found in this worksheet' | null;
}

function sheetFromRows(name: string, rows: string[][], totalRows: number, totalColumns: number): SheetContent {
	if (totalRows === 0) return { name, grid: null, empty: 'This worksheet is empty' };
	if (!rows.some((row) => row.some((text) => text.trim() !== ''))) {
		return { name, grid: null, empty: 'No data found in this worksheet' };
	}
	const grid = capGrid(rows);
	return { name, grid: { ...grid, totalRows: Math.max(totalRows, grid.totalRows), totalColumns: Math.max(totalColumns, grid.totalColumns) }, empty: null };
}

export function readCsv(text: string): SheetContent[] {
	const rows = parseCsv(text);
	const widest = rows.reduce((most, row) => Math.max(most, row.length), 0);
	return [sheetFromRows('Sheet1', rows, rows.length, widest)];
}

export async function readWorkbook(bytes: ArrayBuffer): Promise<SheetContent[]> {
	const { default: ExcelJS } = await import('exceljs');
	const workbook = new ExcelJS.Workbook();
	await workbook.xlsx.load(bytes);
	return workbook.worksheets.map((sheet) => {
		const totalRows = sheet.actualRowCount === 0 ? 0 : sheet.rowCount;
		const totalColumns = sheet.columnCount;
		const rows: string[][] = [];
		const lastRow = Math.min(sheet.rowCount, MAX_ROWS);
		const lastColumn = Math.min(totalColumns, MAX_COLUMNS);
		for (let number = 1; number <= lastRow; number += 1) {
			const row = sheet.getRow(number);
			const texts: string[] = [];
			for (let column = 1; column <= lastColumn; column += 1) texts.push(cellText(row.getCell(column).value));
			rows.push(texts);
		}
		return sheetFromRows(sheet.name, rows, totalRows, totalColumns);
	});
}
