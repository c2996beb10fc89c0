import { describe, expect, it } from 'vitest';
import type { RegisterColumn } from './columns';
import { plainRegisterTable } from './plain-table';

interface Item {
	id: string;
	status: string;
	parts?: Item[];
}

const columns: RegisterColumn<Item>[] = [{ accessorKey: 'status', filterFn: 'value' }];

describe('filtered rows', () => {
	it('keeps passing records in load order and indexes them by id', () => {
		const data = ['Open', 'Closed', 'Open', 'Void'].map((status, i) => ({ id: `r${i}`, status }));
		const table = plainRegisterTable({ data, columns, getRowId: (item) => item.id, initialState: { columnFilters: [{ id: 'status', value: ['Open', 'Void'] }] } });
		const model = table.getFilteredRowModel();
		expect(model.rows.map((row) => row.id)).toEqual(['r0', 'r2', 'r3']);
		expect(Object.keys(model.rowsById)).toEqual(['r0', 'r2', 'r3']);
		table.setColumnFilters([]);
		expect(table.getFilteredRowModel().rows).toHaveLength(4);
	});

	it('filters records with sub-rows level by level', () => {
		const data: Item[] = [
			{ id: 'a', status: 'Open', parts: [{ id: 'a1', status: 'Open' }, { id: 'a2', status: 'Closed' }] },
			{ id: 'b', status: 'Closed', parts: [{ id: 'b1', status: 'Open' }] }
		];
		const table = plainRegisterTable({
			data,
			columns,
			getRowId: (item) => item.id,
			getSubRows: (item) => item.parts,
			initialState: { columnFilters: [{ id: 'status', value: ['Open'] }] }
		});
		const rows = table.getFilteredRowModel().rows;
		expect(rows.map((row) => [row.id, row.subRows.map((sub) => sub.id)])).toEqual([['a', ['a1']]]);
	});
});
