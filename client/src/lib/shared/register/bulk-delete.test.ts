import { describe, expect, it, vi } from 'vitest';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/') } }));

import { SIMPLE_BULK_DELETES, type BulkDeleteOutcome, type DeletableRecord } from './engine/bulk';
import type { RegisterColumn } from './engine/columns';
import { BulkDeleteFlow } from './bulk-delete.svelte';
import { RegisterState, type RegisterAddress } from './register-state.svelte';

interface Permit extends DeletableRecord {
	id: string;
	status: string;
}

const columns: RegisterColumn<Permit>[] = [{ accessorKey: 'status', header: 'Status' }];

function setup(failing: string[], refuse?: (records: readonly Permit[]) => string | null) {
	const address: RegisterAddress = { url: () => new URL('http://localhost/o/p/permits/register'), go: () => {} };
	const data: Permit[] = ['a', 'b', 'c', 'd'].map((id, index) => ({ id, status: index % 2 ? 'Open' : 'Closed' }));
	const register = new RegisterState<Permit>(() => ({ data, columns, selectable: true }), address);
	const notifier = { success: vi.fn(), error: vi.fn() };
	const reload = vi.fn();
	const sent: string[][] = [];
	const run = async <R extends DeletableRecord>(_: unknown, records: readonly R[]): Promise<BulkDeleteOutcome<R['id']>> => {
		sent.push(records.map((record) => String(record.id)));
		return {
			succeeded: records.filter((record) => !failing.includes(String(record.id))).map((record) => record.id),
			failed: records.filter((record) => failing.includes(String(record.id))).map((record) => record.id)
		};
	};
	// Made as a page does: the flow first, its register named lazily.
	const flow = new BulkDeleteFlow<Permit>({
		register: () => register,
		definition: SIMPLE_BULK_DELETES.permits,
		scope: () => ({ organisationId: 'o', projectId: 'p' }),
		reload,
		notifier,
		run,
		refuse
	});
	return { register, flow, notifier, reload, sent };
}

describe('the simple bulk delete', () => {
	it('counts and deletes selected records the filter hides', async () => {
		const { register, flow, notifier, reload, sent } = setup([]);
		register.table.getRowModel().rows.slice(0, 3).forEach((row) => row.toggleSelected(true));
		register.setFilter('status', ['Open']);
		flow.action.run([]);
		expect(flow.open).toBe(true);
		expect(flow.definition.text(flow.count)).toBe('This action will permanently delete 3 permits. This cannot be undone.');
		await flow.confirm();
		expect(sent).toEqual([['a', 'b', 'c']]);
		expect(register.selectedRecords()).toEqual([]);
		expect(flow.open).toBe(false);
		expect(notifier.success).toHaveBeenCalledWith('Successfully deleted 3 permits');
		expect(reload).toHaveBeenCalledOnce();
	});

	it('after a partial failure keeps only the failed records selected, stays open and reloads', async () => {
		const { register, flow, notifier, reload, sent } = setup(['b']);
		register.table.toggleAllRowsSelected(true);
		flow.start();
		await flow.confirm();
		expect(register.selectedRecords().map((permit) => permit.id)).toEqual(['b']);
		expect(flow.open).toBe(true);
		expect(flow.error).toBe('Failed to delete selected permits');
		expect(notifier.error).toHaveBeenCalledWith('Failed to delete selected permits');
		expect(notifier.success).not.toHaveBeenCalled();
		expect(reload).toHaveBeenCalledOnce();
		// The retry asks only for what is left.
		await flow.confirm();
		expect(sent).toEqual([['a', 'b', 'c', 'd'], ['b']]);
	});

	it('does not reload when nothing was deleted', async () => {
		const { register, flow, reload } = setup(['a']);
		register.table.getRowModel().rows[0]?.toggleSelected(true);
		flow.start();
		await flow.confirm();
		expect(reload).not.toHaveBeenCalled();
		expect(register.selectedRecords().map((permit) => permit.id)).toEqual(['a']);
	});

	it("sends nothing when the page's rule refuses the selection, and says why", async () => {
		const { register, flow, notifier, reload, sent } = setup([], (records) =>
			records.some((permit) => permit.status === 'Open') ? 'Open permits stay' : null
		);
		register.table.toggleAllRowsSelected(true);
		flow.start();
		await flow.confirm();
		expect(sent).toEqual([]);
		expect(notifier.error).toHaveBeenCalledWith('Open permits stay');
		expect(flow.open).toBe(false);
		expect(reload).not.toHaveBeenCalled();
		expect(register.selectedRecords()).toHaveLength(4);
	});
});
