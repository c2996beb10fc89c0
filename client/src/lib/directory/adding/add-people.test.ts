import { describe, expect, it, vi } from 'vitest';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import { AddToOrganisationFlow, AddToProjectFlow, organisationCandidatesCsv, type ProjectCandidate } from './add-people.svelte';

const messages = () => ({ success: vi.fn(), error: vi.fn(), info: vi.fn() });
const candidate = (id: string, inProject = false): ProjectCandidate => ({
	id,
	userId: `u-${id}`,
	fullName: id,
	email: `${id}@x.example`,
	jobTitle: null,
	avatarStorageKey: null,
	avatarUrl: null,
	organisationId: 'o1',
	organisationName: 'Org',
	dateJoined: '2024-01-01T00:00:00Z',
	inProject
});

describe('adding existing people to a project', () => {
	it('asks for a selection, then a template, then adds and marks the rows', async () => {
		const service = fakeService({ status: 200, body: { success: true, type: 'success', message: 'Users added' } });
		const notify = messages();
		const flow = new AddToProjectFlow('prj1', [candidate('a'), candidate('b'), candidate('c', true)], notify);
		expect(flow.selection.isAdded('c')).toBe(true);

		flow.choose();
		expect(notify.error).toHaveBeenCalledWith('Please select at least one user to add');
		expect(flow.pending).toBeNull();

		flow.selection.toggle('a');
		flow.selection.toggle('b');
		flow.selection.toggle('c'); // already in: not selectable
		flow.choose();
		expect(await flow.add()).toBe(false);
		expect(flow.templateError).toBe('Permission template is required');
		expect(service.sent).toEqual([]);

		flow.templateId = 't1';
		expect(await flow.add()).toBe(true);
		expect(service.sent).toEqual([
			{ method: 'POST', path: '/api/directory/prj1/users/add', body: { userOrgUserIds: ['a', 'b'], projectPermissionTemplateId: 't1' } }
		]);
		expect(notify.success).toHaveBeenCalledWith('Users added to project successfully');
		expect([flow.selection.isAdded('a'), flow.selection.chosen, flow.pending]).toEqual([true, [], null]);
	});

	it.each([
		[{ status: 200, body: { success: true, type: 'info', message: 'The selected users are already in this project' } }, 'info', 'The selected users are already in this project'],
		[{ status: 403, body: { success: false } }, 'error', 'Failed to add user(s) to project']
	] as [FakeAnswer, 'info' | 'error', string][])('tells an answer (%#) as %s', async (answer, kind, text) => {
		fakeService(answer);
		const notify = messages();
		const flow = new AddToProjectFlow('prj1', [candidate('a')], notify);
		flow.choose(['a']);
		flow.templateId = 't1';
		await flow.add();
		expect(notify[kind]).toHaveBeenCalledWith(text);
		expect(flow.selection.isAdded('a')).toBe(kind === 'info');
	});
});

describe('adding people to an organisation', () => {
	it.each([
		[['u1'], { userId: 'u1' }, 'User added to organisation successfully'],
		[['u1', 'u2'], { userIds: ['u1', 'u2'] }, 'Users added to organisation successfully']
	])('adds %o', async (ids, body, text) => {
		const service = fakeService({ status: 200, body: { success: true, type: 'success' } });
		const notify = messages();
		const flow = new AddToOrganisationFlow('o 1', notify);
		expect(await flow.add(ids)).toBe(true);
		expect(service.sent).toEqual([{ method: 'POST', path: '/api/directory/organisations/o%201/users/add', body }]);
		expect(notify.success).toHaveBeenCalledWith(text);
	});

	it('exports every value quoted, inner quotes doubled', () => {
		const csv = organisationCandidatesCsv([
			{
				id: 'u1',
				userId: 'u1',
				fullName: 'Jo "JJ" Smith',
				email: 'jo@x.example',
				jobTitle: null,
				avatarStorageKey: null,
				avatarUrl: null,
				activeOrganisationName: 'Acme',
				organisationMemberships: [
					{ organisationId: 'a', name: 'Acme' },
					{ organisationId: 'b', name: 'Beta' }
				],
				dateCreated: 'not a date'
			}
		]);
		const [header, row] = csv.split('\r\n');
		expect(header).toBe('"Name","Email","Job Title","Active Org","Memberships","Date Created"');
		expect(row?.startsWith('"Jo ""JJ"" Smith","jo@x.example","","Acme","Acme; Beta",')).toBe(true);
	});
});
