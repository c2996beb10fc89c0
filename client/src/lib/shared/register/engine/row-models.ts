/**
 * The filtered row model of a register. Register records are flat (no sub-rows), so filtering
 * is one pass over the rows that keeps those passing every column filter, in load order. The
 * table engine's general model also records each row's result per filter on the row itself,
 * two new objects per row on every change even with no filter set, which on a register of
 * 100,000 records costs more than the filtering; nothing a register uses reads those records.
 * Rows with sub-rows go to the engine's general model.
 */
import { createFilteredRowModel, tableMemo, type RowModel } from '@tanstack/table-core';

/** The parts of rows, models and tables this model touches. */
interface FlatRow {
	id: string;
}
interface Model<R extends FlatRow> {
	rows: R[];
	flatRows: R[];
	rowsById: Record<string, R>;
}
type RowTest<R> = ((row: R, columnId: string, value: unknown) => boolean) & {
	resolveFilterValue?: (value: unknown) => unknown;
};
interface FilterableTable<R extends FlatRow> {
	getPreFilteredRowModel(): Model<R>;
	getColumn(id: string): { getFilterFn(): RowTest<R> | undefined } | undefined;
	atoms: { columnFilters?: { get(): { id: string; value: unknown }[] } };
}

/** A model over `rows`; the id index is built only when something asks for it. */
function flatModel<R extends FlatRow>(rows: R[]): Model<R> {
	let byId: Record<string, R> | undefined;
	return {
		rows,
		flatRows: rows,
		get rowsById() {
			if (!byId) {
				byId = Object.create(null) as Record<string, R>;
				for (const row of rows) byId[row.id] = row;
			}
			return byId;
		}
	};
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the engine hands every row-model factory its own table type
type AnyTable = any;

export function createRegisterFilteredRowModel() {
	const general = createFilteredRowModel();
	return (anyTable: AnyTable): (() => RowModel<AnyTable, AnyTable>) => {
		const table = anyTable as FilterableTable<FlatRow>;
		const generalModel = general(anyTable) as () => Model<FlatRow>;
		const memo = tableMemo({
			feature: 'columnFilteringFeature',
			table: anyTable,
			fnName: 'table.getFilteredRowModel',
			memoDeps: () => [table.getPreFilteredRowModel(), table.atoms.columnFilters?.get()],
			fn: (): Model<FlatRow> => {
				const model = table.getPreFilteredRowModel();
				if (model.flatRows.length !== model.rows.length) return generalModel();
				const filters: { id: string; test: RowTest<FlatRow>; value: unknown }[] = [];
				for (const { id, value } of table.atoms.columnFilters?.get() ?? []) {
					const test = table.getColumn(id)?.getFilterFn();
					if (test) filters.push({ id, test, value: test.resolveFilterValue?.(value) ?? value });
				}
				if (filters.length === 0) return model;
				const kept: FlatRow[] = [];
				for (const row of model.rows) {
					let pass = true;
					for (const filter of filters) {
						if (!filter.test(row, filter.id, filter.value)) {
							pass = false;
							break;
						}
					}
					if (pass) kept.push(row);
				}
				return flatModel(kept);
			}
		});
		return memo as unknown as () => RowModel<AnyTable, AnyTable>;
	};
}
