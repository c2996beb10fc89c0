import { describe, expect, it, vi } from 'vitest';
import { stubMobile } from '$test/fake-host';
import {
	assignUserTemplate,
	filterUsers,
	groupByOrganisation,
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

/** The service as the browser setting reaches it; every request is recorded. */
function answering(response: Response | (() => Promise<never>)) {
	stubMobile();
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	const send = vi.fn(async (_url: string, _init?: RequestInit) => (typeof response === 'function' ? response() : response));
	vi.stubGlobal('fetch', send);
	return send;
}

const json = (body: unknown, init: ResponseInit = {}) =>
	new Response(JSON.stringify(body), { status: 200, ...init });
const SERVICE = 'https://localhost:8443';

describe('assignUserTemplate', () => {
	it('sends "None" as a null template for the organisation', async () => {
		const send = answering(json({ success: true }));
		const result = await assignUserTemplate({ scope: 'organisation', organisationId: 'o1' }, 'u1', null);
		expect(result).toEqual({ ok: true, message: 'User template updated successfully' });
		const [path, init] = send.mock.calls[0]!;
		expect(path).toBe(`${SERVICE}/api/permissions/organisation/user-template`);
		expect(init?.method).toBe('PUT');
		expect(JSON.parse(String(init?.body))).toEqual({ organisationUserId: 'u1', templateId: null, organisationId: 'o1' });
	});

	it('names the project and organisation of a project assignment', async () => {
		const send = answering(json({ success: true }));
		await assignUserTemplate({ scope: 'project', organisationId: 'o1', projectId: 'p1' }, 'u2', 't5');
		const [path, init] = send.mock.calls[0]!;
		expect(path).toBe(`${SERVICE}/api/permissions/project/user-template`);
		expect(JSON.parse(String(init?.body))).toEqual({ userId: 'u2', templateId: 't5', projectId: 'p1', organisationId: 'o1' });
	});

	it('refuses a user without an id and sends nothing', async () => {
		const send = answering(json({ success: true }));
		expect(await assignUserTemplate({ scope: 'organisation', organisationId: 'o1' }, null, 't1')).toEqual({
			ok: false,
			message: 'User ID is missing'
		});
		expect(send).not.toHaveBeenCalled();
	});

	it.each([
		['a refused status with a reason', json({ success: false, error: 'Not an administrator' }, { status: 403 }), 'Not an administrator'],
		['a refused status without one', new Response('nope', { status: 403, statusText: 'Forbidden' }), 'Failed to update user template'],
		['a non-JSON answer', new Response('<html>', { status: 200 }), 'Failed to update user template'],
		['a refusal with a reason', json({ success: false, error: 'Template belongs elsewhere' }), 'Template belongs elsewhere'],
		['a transport failure', () => Promise.reject(new Error('offline')), 'Failed to update user template']
	])('reports %s', async (_case, response, message) => {
		answering(response);
		const result = await assignUserTemplate({ scope: 'organisation', organisationId: 'o1' }, 'u1', 't1');
		expect(result).toEqual({ ok: false, message });
	});
});
