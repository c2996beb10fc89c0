/** The columns the toolbar's menus offer, named as every part of the register names them. */
import { ACTIONS_COLUMN_ID, SELECT_COLUMN_ID, columnLabel, columnMenuLabel, type NamedColumn } from '../engine';

export interface ToolbarColumn {
	id: string;
	label: string;
}

/** The parts of a table-core column the toolbar reads. */
export interface MenuColumn {
	id: string;
	columnDef: unknown;
	getCanFilter(): boolean;
	getCanGroup(): boolean;
	getCanHide(): boolean;
	getIsVisible(): boolean;
}

/**
 * The register's columns, grouped ones included (the table leaves a grouped column out of its leaf
 * columns while the grouping lasts, but the menus and chips still name and offer it).
 */
export function allColumns<C extends MenuColumn & { columns: readonly unknown[] }>(table: { getAllFlatColumns(): C[] }): C[] {
	return table.getAllFlatColumns().filter((column) => column.columns.length === 0);
}

function isDataColumn(column: MenuColumn): boolean {
	return column.id !== SELECT_COLUMN_ID && column.id !== ACTIONS_COLUMN_ID;
}

function named(column: MenuColumn, label: (column: NamedColumn) => string): ToolbarColumn {
	return { id: column.id, label: label({ ...(column.columnDef as NamedColumn), id: column.id }) };
}

/**
 * "Add Filter": the columns that can filter. The search column is left out: its filter value is
 * the search box's text, which a value list would overwrite.
 */
export function filterColumns(columns: readonly MenuColumn[], searchColumn?: string): ToolbarColumn[] {
	return columns
		.filter((column) => isDataColumn(column) && column.id !== searchColumn && column.getCanFilter())
		.map((column) => named(column, columnLabel));
}

/** "Group By": the columns that can be grouped. */
export function groupColumns(columns: readonly MenuColumn[]): ToolbarColumn[] {
	return columns.filter((column) => isDataColumn(column) && column.getCanGroup()).map((column) => named(column, columnLabel));
}

/** The column menu: the columns that can be hidden, by the column-menu label. */
export function hideableColumns(columns: readonly MenuColumn[]): ToolbarColumn[] {
	return columns.filter((column) => isDataColumn(column) && column.getCanHide()).map((column) => named(column, columnMenuLabel));
}

/** A menu's search: labels containing the text, ignoring case. */
export function matching<T extends { label: string }>(items: readonly T[], search: string): T[] {
	const needle = search.trim().toLowerCase();
	return needle === '' ? [...items] : items.filter((item) => item.label.toLowerCase().includes(needle));
}

/** Every data column's label by id, for chips of filters set elsewhere (a saved view, the address). */
export function columnLabels(columns: readonly MenuColumn[]): Map<string, string> {
	return new Map(columns.filter(isDataColumn).map((column) => [column.id, named(column, columnLabel).label]));
}
