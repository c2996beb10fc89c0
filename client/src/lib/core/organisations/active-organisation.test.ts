import { describe, expect, it } from 'vitest';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import { ActiveOrganisationChooser, membershipImage } from './active-organisation.svelte';

const memberships: FakeAnswer = {
	status: 200,
	body: { success: true, organisations: [{ organisationId: 'o1', organisation: { name: 'One' } }, { organisationId: 'o2', organisation: { name: 'Two' } }] }
};

async function loaded(...answers: FakeAnswer[]) {
	const service = fakeService(memberships, ...answers);
	const subject = new ActiveOrganisationChooser();
	await subject.load();
	return { subject, service };
}

describe('ActiveOrganisationChooser', () => {
	it('loads the memberships, and reports a failed load', async () => {
		const { subject } = await loaded();
		expect(subject.status).toBe('loaded');
		expect(subject.memberships.map((m) => m.organisationId)).toEqual(['o1', 'o2']);

		fakeService('unreachable');
		const failing = new ActiveOrganisationChooser();
		await failing.load();
		expect(failing.status).toBe('failed');
		expect(failing.memberships).toEqual([]);
	});

	it('does nothing when the current organisation is chosen, or while another change runs', async () => {
		const { subject, service } = await loaded({ status: 200, body: { success: true } });
		expect(await subject.choose('o1', 'o1')).toEqual({ kind: 'ignored' });

		const first = subject.choose('o2', 'o1');
		expect(subject.changingTo).toBe('o2');
		expect(await subject.choose('o3', 'o1')).toEqual({ kind: 'ignored' });
		expect(await first).toEqual({ kind: 'changed', notice: 'Setting active organisation...', organisationId: 'o2', organisationName: 'Two' });
		expect(subject.changingTo).toBeNull();
		expect(service.sent.slice(1)).toEqual([
			{ method: 'POST', path: '/api/settings/profile/organisation/set-active', body: { organisationId: 'o2' } }
		]);
	});

	it.each([
		[
			'the answer message and names',
			{ status: 200, body: { success: true, message: 'Active organisation set', organisationId: 'o2', organisationName: 'Two Pty' } },
			{ kind: 'changed', notice: 'Active organisation set', organisationId: 'o2', organisationName: 'Two Pty' }
		],
		['the answer error', { status: 403, body: { success: false, error: 'Not a member' } }, { kind: 'failed', notice: 'Not a member' }],
		['no answer', 'unreachable', { kind: 'failed', notice: 'Failed to set active organisation' }],
		['success false on a 200', { status: 200, body: { success: false } }, { kind: 'failed', notice: 'Failed to set active organisation' }]
	] as [string, FakeAnswer, unknown][])('reports %s', async (_case, answer, expected) => {
		const { subject } = await loaded(answer);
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
