import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { avatarRow, candidatesFor, createdText, DistributionGroupsFlow, type DistributionGroup, type GroupCandidate } from './distribution-groups.svelte';

const place = { organisationId: 'org1', projectId: 'prj1' };
const person = (id: string, firstName: string, organisationName: string | null = null): GroupCandidate => ({
	id: `pm-${id}`,
	userId: id,
	firstName,
	lastName: null,
	email: `${firstName.toLowerCase()}@x.example`,
	jobTitle: null,
	organisationName,
	avatarStorageKey: null,
	avatarUrl: null
});
const group: DistributionGroup = {
	id: 'g 1',
	name: 'Electrical Crew',
	description: null,
	dateCreated: '2025-03-01T00:00:00Z',
	members: [{ id: 'gm1', userId: 'u1', firstName: 'Ben', lastName: null, email: 'ben@x.example', avatarStorageKey: null, avatarUrl: null }]
};

function newFlow() {
	const notify = { success: vi.fn(), error: vi.fn() };
	const reload = vi.fn(async () => {});
	return { flow: new DistributionGroupsFlow(place, reload, notify), notify, reload };
}

describe('distribution groups', () => {
	it('offers only people not in the group, narrowed by the search', () => {
		const people = [person('u1', 'Ben'), person('u2', 'Tayla', 'Southern Cross'), person('u3', 'Ryan')];
		expect(candidatesFor(people, group, '').map((p) => p.userId)).toEqual(['u2', 'u3']);
		expect(candidatesFor(people, group, 'southern').map((p) => p.userId)).toEqual(['u2']);
		expect(candidatesFor(people, group, 'nobody')).toEqual([]);
	});

	it.each([
		[0, 0],
		[3, 0],
		[5, 2]
	])('%i members show three pictures at most and "+%i more"', (count, more) => {
		const row = avatarRow(Array.from({ length: count }, (_, index) => index));
		expect([row.shown.length, row.more]).toEqual([Math.min(count, 3), more]);
	});

	it('writes the creation date in US English', () => {
		expect(createdText('2025-03-01T12:00:00Z')).toBe('Created March 1, 2025');
	});

	it('refuses an empty name without asking, then creates and reloads', async () => {
		const service = fakeService({ status: 201, body: { success: true } });
		const { flow, reload } = newFlow();
		flow.startCreate();
		flow.creating.subject!.name = '  ';
		expect(await flow.create()).toBe(false);
		expect(flow.nameError).toBe('Group name is required');
		expect(service.sent).toEqual([]);

		flow.creating.subject!.name = ' Site Team ';
		expect(await flow.create()).toBe(true);
		expect(service.sent).toEqual([
			{ method: 'POST', path: '/api/directory/distribution-groups', body: { name: 'Site Team', description: '', organisationId: 'org1', projectId: 'prj1' } }
		]);
		expect(reload).toHaveBeenCalledOnce();
		expect(flow.creating.open).toBe(false);
	});

	it.each([
		['update', (flow: DistributionGroupsFlow) => (flow.startEdit(group), flow.update()), 'Failed to update group', 'PUT', '/api/directory/distribution-groups/g%201'],
		['delete', (flow: DistributionGroupsFlow) => (flow.deleting.show(group), flow.remove()), 'Failed to delete group', 'DELETE', '/api/directory/distribution-groups/g%201'],
		[
			'remove member',
			(flow: DistributionGroupsFlow) => flow.removeMember(group, group.members[0]!),
			'Failed to remove member',
			'DELETE',
			'/api/directory/distribution-groups/g%201/members'
		]
	])('%s failing says so and reloads nothing', async (_what, act, text, method, path) => {
		const service = fakeService({ status: 500, body: {} });
		const { flow, notify, reload } = newFlow();
		expect(await act(flow)).toBe(false);
		expect(service.sent.map((request) => [request.method, request.path])).toEqual([[method, path]]);
		expect(notify.error).toHaveBeenCalledWith(text);
		expect(reload).not.toHaveBeenCalled();
	});

	it('adds the chosen members by their project membership, and asks for a choice first', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow, notify } = newFlow();
		flow.startAdding(group);
		expect(await flow.addMembers()).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Please select at least one user');
		flow.toggleChosen('pm-u2');
		flow.toggleChosen('pm-u3');
		flow.toggleChosen('pm-u3');
		expect(await flow.addMembers()).toBe(true);
		expect(service.sent).toEqual([{ method: 'POST', path: '/api/directory/distribution-groups/g%201/members', body: { organisationUserIds: ['pm-u2'] } }]);
		await flow.removeMember(group, group.members[0]!);
		expect(service.sent[1]?.body).toEqual({ memberIds: ['gm1'] });
	});
});
