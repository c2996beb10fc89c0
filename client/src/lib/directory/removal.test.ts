import { describe, expect, it, vi } from 'vitest';
import { PeopleRemoval } from './removal.svelte';
import type { RemovalPlace } from './directory-data';

const people = [{ id: 'm1' }, { id: 'm2' }, { id: 'm3' }];

/** The service's side: which memberships it refuses to remove; every request is recorded. */
function setup(refused: string[]) {
	const asked: string[] = [];
	const removeOne = vi.fn(async (_place: RemovalPlace, person: { id: string }) => {
		asked.push(person.id);
		return !refused.includes(person.id);
	});
	const effects = { deselect: vi.fn(), reload: vi.fn(async () => {}) };
	const notify = { success: vi.fn(), error: vi.fn() };
	const removal = new PeopleRemoval(() => ({ projectId: 'p1' }), effects, notify, removeOne);
	return { removal, effects, notify, asked };
}

describe('removing people', () => {
	it('removes everyone asked for, then closes and reloads', async () => {
		const { removal, effects, notify, asked } = setup([]);
		removal.ask(people);
		await removal.confirm();
		expect(asked).toEqual(['m1', 'm2', 'm3']);
		expect(effects.deselect).toHaveBeenCalledWith(['m1', 'm2', 'm3']);
		expect(effects.reload).toHaveBeenCalledOnce();
		expect(notify.success).toHaveBeenCalledWith('3 users removed successfully');
		expect([removal.open, removal.pending]).toEqual([false, []]);
	});

	it('keeps the refused ones selected and asked for, so a retry sends only them', async () => {
		const { removal, effects, notify, asked } = setup(['m2']);
		removal.ask(people);
		await removal.confirm();
		expect(notify.error).toHaveBeenCalledWith('Failed to delete users');
		expect(removal.open).toBe(true);
		expect(removal.pending).toEqual([{ id: 'm2' }]);
		expect(effects.deselect).toHaveBeenCalledWith(['m1', 'm3']);
		expect(effects.reload).toHaveBeenCalledOnce();

		await removal.confirm();
		expect(asked).toEqual(['m1', 'm2', 'm3', 'm2']);
		expect(removal.open).toBe(true);
	});

	it('reloads nothing when every removal is refused', async () => {
		const { removal, effects } = setup(['m1']);
		removal.ask([{ id: 'm1' }]);
		await removal.confirm();
		expect(effects.deselect).not.toHaveBeenCalled();
		expect(effects.reload).not.toHaveBeenCalled();
		expect(removal.open).toBe(true);
	});
});
