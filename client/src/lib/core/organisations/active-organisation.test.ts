import { describe, expect, it, vi } from 'vitest';
import { ActiveOrganisationChooser, membershipImage, type ActiveOrganisationCalls } from './active-organisation.svelte';
import type { CallOutcome } from './service-calls';

const ok = (answer: Record<string, unknown>): CallOutcome => ({ ok: true, status: 200, answer: { success: true, ...answer } });
const failed = (answer: Record<string, unknown> | null, status = 400): CallOutcome => ({ ok: false, status, answer });

function chooser(setActive: ActiveOrganisationCalls['setActive']) {
	const memberships = vi.fn(async () =>
		ok({ organisations: [{ organisationId: 'o1', organisation: { name: 'One' } }, { organisationId: 'o2', organisation: { name: 'Two' } }] })
	);
	return new ActiveOrganisationChooser({ memberships, setActive });
}

describe('ActiveOrganisationChooser', () => {
	it('loads the memberships, and reports a failed load', async () => {
		const subject = chooser(vi.fn());
		await subject.load();
		expect(subject.status).toBe('loaded');
		expect(subject.memberships.map((m) => m.organisationId)).toEqual(['o1', 'o2']);

		const failing = new ActiveOrganisationChooser({ memberships: async () => failed(null, 0), setActive: vi.fn() });
		await failing.load();
		expect(failing.status).toBe('failed');
		expect(failing.memberships).toEqual([]);
	});

	it('does nothing when the current organisation is chosen', async () => {
		const setActive = vi.fn();
		expect(await chooser(setActive).choose('o1', 'o1')).toEqual({ kind: 'ignored' });
		expect(setActive).not.toHaveBeenCalled();
	});

	it('runs one change at a time', async () => {
		let finish: (outcome: CallOutcome) => void = () => {};
		const setActive = vi.fn(() => new Promise<CallOutcome>((resolve) => (finish = resolve)));
		const subject = chooser(setActive);
		await subject.load();

		const first = subject.choose('o2', 'o1');
		expect(subject.changingTo).toBe('o2');
		expect(await subject.choose('o1', 'o1')).toEqual({ kind: 'ignored' });
		expect(await subject.choose('o3', 'o1')).toEqual({ kind: 'ignored' });
		finish(ok({}));
		expect(await first).toEqual({
			kind: 'changed',
			notice: 'Setting active organisation...',
			organisationId: 'o2',
			organisationName: 'Two'
		});
		expect(subject.changingTo).toBeNull();
		expect(setActive).toHaveBeenCalledTimes(1);
	});

	it.each([
		[
			'the answer message and names',
			ok({ message: 'Active organisation set', organisationId: 'o2', organisationName: 'Two Pty' }),
			{ kind: 'changed', notice: 'Active organisation set', organisationId: 'o2', organisationName: 'Two Pty' }
		],
		['the answer error', failed({ success: false, error: 'Not a member' }, 403), { kind: 'failed', notice: 'Not a member' }],
		['no answer', failed(null, 0), { kind: 'failed', notice: 'Failed to set active organisation' }],
		['success false on a 200', { ok: false, status: 200, answer: { success: false } }, { kind: 'failed', notice: 'Failed to set active organisation' }]
	])('reports %s', async (_case, outcome, expected) => {
		const subject = chooser(async () => outcome);
		await subject.load();
		expect(await subject.choose('o2', 'o1')).toEqual(expected);
	});
});

describe('membershipImage', () => {
	it.each([
		[{ organisationId: 'o', organisation: { avatarUrl: 'a.png', logoUrl: 'l.png' } }, 'a.png'],
		[{ organisationId: 'o', organisation: { avatarUrl: null, logoUrl: 'l.png' } }, 'l.png'],
		[{ organisationId: 'o', organisation: null }, null]
	])('%j → %s', (membership, expected) => {
		expect(membershipImage(membership)).toBe(expected);
	});
});
