/** What the register's exports hold: the visible columns over the filtered records in load order. */
import { exportColumns, exportRows, type ExportTable } from '../engine';
import type { RegisterRecord, RegisterState } from '../register-state.svelte';

/** From this many rows a PDF export shows how far it has got. */
export const PROGRESS_SHOWN_FROM = 2000;

/** The parts of a register an export reads. */
export type ExportSource<T extends RegisterRecord> = Pick<RegisterState<T>, 'options' | 'columnVisibility' | 'table'>;

/**
 * The filtered rows come before sorting and grouping in the engine, so they are in the order the
 * records were loaded and hold one row per record; a grouped column is still exported.
 */
export function exportTable<T extends RegisterRecord>(register: ExportSource<T>): ExportTable {
	const visibility = register.columnVisibility;
	const columns = exportColumns(register.options.columns as Parameters<typeof exportColumns<T>>[0], (id) => visibility[id] !== false);
	const records = register.table.getFilteredRowModel().rows.map((row) => row.original);
	return exportRows(columns, records);
}
