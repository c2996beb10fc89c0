import { describe, expect, it, vi } from 'vitest';
import {
	assignUserTemplate,
	filterUsers,
	groupByOrganisation,
	INVALID_ANSWER,
	userInitials,
	type PermissionUser
} from './assignments';

const users: PermissionUser[] = [
	{ id: 'u1', name: 'Ada Lovelace', email: 'ada@build.test', organisationName: 'Acme Build' },
	{ id: 'u2', name: 'Tom Ng', email: 'tom@subbie.test', organisationName: null },
	{ id: 'u3', name: 'Kim Park', email: 'kim@acme.test', organisationName: 'Acme Build' }
];

describe('user list', () => {
	it('groups users by organisation in order met, unknown organisations under a fixed name', () => {
		expect(groupByOrganisation(users).map((g) => [g.organisationName, g.users.map((u) => u.id)])).toEqual([
			['Acme Build', ['u1', 'u3']],
			['Unknown Organisation', ['u2']]
		]);
	});

	it.each([
		['name', 'LOVELACE', ['u1']],
		['e-mail', 'subbie', ['u2']],
		['organisation', 'acme', ['u1', 'u3']],
		['blank query', '  ', ['u1', 'u2', 'u3']],
		['no match', 'zzz', []]
	])('searches by %s, ignoring case', (_case, query, ids) => {
		expect(filterUsers(users, query).map((u) => u.id)).toEqual(ids);
	});

	it.each([
		['Ada Lovelace', 'AL'],
		['mary jane watson', 'MJ'],
		['  cher ', 'C'],
		['', 'U'],
		[null, 'U']
	])('initials of %j are %s', (name, initials) => {
		expect(userInitials(name)).toBe(initials);
	});
});

function answering(response: Response) {
	return vi.fn(async (_path: string, _init?: RequestInit) => response);
}

const json = (body: unknown, init: ResponseInit = {}) =>
	new Response(JSON.stringify(body), { status: 200, ...init });

describe('assignUserTemplate', () => {
	it('sends "None" as a null template for the organisation', async () => {
		const send = answering(json({ success: true }));
		const result = await assignUserTemplate({ scope: 'organisation', organisationId: 'o1' }, 'u1', null, send);
		expect(result).toEqual({ ok: true, message: 'User template updated successfully' });
		const [path, init] = send.mock.calls[0]!;
		expect(path).toBe('/api/permissions/organisation/user-template');
		expect(init?.method).toBe('PUT');
		expect(JSON.parse(String(init?.body))).toEqual({ organisationUserId: 'u1', templateId: null, organisationId: 'o1' });
	});

	it('names the project and organisation of a project assignment', async () => {
		const send = answering(json({ success: true }));
		await assignUserTemplate({ scope: 'project', organisationId: 'o1', projectId: 'p1' }, 'u2', 't5', send);
		const [path, init] = send.mock.calls[0]!;
		expect(path).toBe('/api/permissions/project/user-template');
		expect(JSON.parse(String(init?.body))).toEqual({ userId: 'u2', templateId: 't5', projectId: 'p1', organisationId: 'o1' });
	});

	it('refuses a user without an id and sends nothing', async () => {
		const send = answering(json({ success: true }));
		expect(await assignUserTemplate({ scope: 'organisation', organisationId: 'o1' }, null, 't1', send)).toEqual({
			ok: false,
			message: 'User ID is missing'
		});
		expect(send).not.toHaveBeenCalled();
	});

	it.each([
		['a non-ok status', new Response('nope', { status: 403, statusText: 'Forbidden' }), 'Error 403: Forbidden'],
		['a non-JSON answer', new Response('<html>', { status: 200 }), INVALID_ANSWER],
		['a refusal with a reason', json({ success: false, error: 'Template belongs elsewhere' }), 'Template belongs elsewhere'],
		['a refusal without a reason', json({ success: false }), 'Failed to update user template']
	])('reports %s', async (_case, response, message) => {
		const result = await assignUserTemplate({ scope: 'organisation', organisationId: 'o1' }, 'u1', 't1', answering(response));
		expect(result).toEqual({ ok: false, message });
	});

	it('reports a transport failure with the fixed text', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const send = vi.fn(async () => Promise.reject(new Error('offline')));
		expect((await assignUserTemplate({ scope: 'organisation', organisationId: 'o1' }, 'u1', 't1', send)).message).toBe(
			'Failed to update user template'
		);
	});
});
