import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { StatusChangeState } from './status-change.svelte';

function setup() {
	const notifier = { success: vi.fn(), error: vi.fn() };
	const saved = vi.fn();
	const state = new StatusChangeState({ scope: () => ({ organisationId: 'o1', projectId: 'p1' }), saved, notifier });
	return { state, notifier, saved };
}

const okAnswer = { status: 200, body: { success: true } };
const refused = { status: 403, body: { success: false, error: 'No' } };

describe('changing mail status', () => {
	it.each([
		['one mail', ['m1'], false, { status: 's2' }, 'Status updated successfully'],
		['one mail, removing', ['m1'], true, { status: null }, 'Status removed successfully'],
		['three mails', ['m1', 'm2', 'm3'], false, { status: 's2' }, 'Successfully updated status for 3 mail items']
	])('%s', async (_case, ids, remove, body, message) => {
		const { sent } = fakeService(okAnswer);
		const { state, notifier, saved } = setup();
		state.show(ids, [{ id: 's2', name: 'Closed' }], 's2');
		expect(await state.save(remove)).toBe(true);
		expect(sent.map((request) => [request.method, request.path, request.body])).toEqual(ids.map((id) => ['PATCH', `/api/o1/p1/mail/${id}`, body]));
		expect(notifier.success).toHaveBeenCalledWith(message);
		expect(state.open).toBe(false);
		expect(saved).toHaveBeenCalledOnce();
	});

	it('says so when any mail fails, keeps the dialog open and still reloads what changed', async () => {
		fakeService(okAnswer, refused);
		const { state, notifier, saved } = setup();
		state.show(['m1', 'm2'], [{ id: 's1', name: 'Open' }], 's1');
		expect(await state.save()).toBe(false);
		expect(notifier.error).toHaveBeenCalledWith('Failed to update status');
		expect(notifier.success).not.toHaveBeenCalled();
		expect(state.open).toBe(true);
		expect(saved).toHaveBeenCalledOnce();
	});

	it('describes one mail and several', () => {
		const { state } = setup();
		state.show(['m1'], []);
		expect(state.description).toBe('Select a new status for this mail item.');
		state.show(['m1', 'm2'], []);
		expect(state.description).toBe('Select a new status for the selected mail items.');
	});
});
