import { describe, expect, it, vi } from 'vitest';

// The requests of a bulk delete run at once; the call is replaced to answer each by its path.
const callService = vi.hoisted(() => vi.fn());
vi.mock('$lib/core/service', () => ({ call: callService }));

import { actionLabel, BULK_ACTIONS, registerKeyFor, runBulkDelete, runSimpleBulkDelete, SIMPLE_BULK_DELETES } from './bulk';

describe('register keys', () => {
	it.each<[string, string | null]>([
		['/o1/directory/people/add', 'directory-people-add'],
		['/o1/directory/people', 'directory-people'],
		['/o1/directory/add', 'directory-add'],
		['/o1/directory', 'directory'],
		['/o1/p1/mail/inbox', 'mail-inbox'],
		['/o1/p1/documents/register', 'documents-register'],
		['/o1/p1/documents/temp', 'documents-temp'],
		['/o1/p1/meetings/actions', 'meetings'],
		['/o1/p1/submittals/register', 'submittals-register'],
		['/o1/p1/permits', null],
		['/o1/p1/settings', null]
	])('%s is %s', (path, key) => {
		expect(registerKeyFor(path)).toBe(key);
	});

	it('offers Delete on the directories but not on their add pages', () => {
		expect(BULK_ACTIONS['directory']).toEqual(['Delete']);
		expect(BULK_ACTIONS['directory-add']).toEqual([]);
		expect(BULK_ACTIONS['directory-people-add']).toEqual(['Add Selected People']);
		expect(actionLabel(BULK_ACTIONS['documents-register']![0]!, 12)).toBe('View Selected (12)');
	});
});

describe('bulk delete', () => {
	it('reports which records went and which stayed when some requests fail', async () => {
		const records = [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }];
		const outcome = await runBulkDelete(records, (record) => record.id, async (record) => {
			if (record.id === 'b') return false;
			if (record.id === 'd') throw new Error('no network');
			return true;
		});
		expect(outcome).toEqual({ succeeded: ['a', 'c'], failed: ['b', 'd'] });
	});

	it('sends every request before any answer comes', async () => {
		let started = 0;
		let release: () => void = () => {};
		const gate = new Promise<void>((resolve) => (release = resolve));
		const running = runBulkDelete([1, 2, 3], (n) => n, async () => {
			started += 1;
			await gate;
			return true;
		});
		expect(started).toBe(3);
		release();
		expect((await running).succeeded).toEqual([1, 2, 3]);
	});

	it.each<[keyof typeof SIMPLE_BULK_DELETES, number, string, string, string]>([
		['permits', 1, 'This action will permanently delete 1 permit. This cannot be undone.', 'Delete Permit', 'Successfully deleted 1 permit'],
		['permits', 3, 'This action will permanently delete 3 permits. This cannot be undone.', 'Delete Permits', 'Successfully deleted 3 permits'],
		['equipment', 2, 'This action will permanently delete 2 equipment items. This cannot be undone.', 'Delete Equipment', 'Successfully deleted 2 equipment items'],
		['sds', 1, 'This action will permanently delete 1 safety data sheet. This cannot be undone.', 'Delete SDS', 'Successfully deleted 1 SDS'],
		['sds', 4, 'This action will permanently delete 4 safety data sheets. This cannot be undone.', 'Delete SDS Items', 'Successfully deleted 4 SDS items'],
		['meetings', 2, 'This action will permanently delete 2 meetings. This cannot be undone.', 'Delete Meetings', 'Successfully deleted 2 meetings']
	])('%s texts for %d', (register, n, text, confirm, success) => {
		const definition = SIMPLE_BULK_DELETES[register];
		expect([definition.text(n), definition.confirm(n), definition.success(n)]).toEqual([text, confirm, success]);
	});

	it.each<[keyof typeof SIMPLE_BULK_DELETES, object, string]>([
		['permits', { id: 'r1', hostOrgId: 'h1', organisationId: 'o2', projectId: 'p2' }, '/api/permits/h1/p2/r1'],
		['permits', { id: 'r1', organisationId: 'o2' }, '/api/permits/o2/p1/r1'],
		['equipment', { id: 7 }, '/api/equipment/o1/p1/7'],
		['sds', { id: 'r1', hostOrgId: 'h1', organisationId: 'o2', projectId: 'p2' }, '/api/sds/o2/p1/r1'],
		['meetings', { id: 'a/../b' }, '/api/meetings/o1/p1/a%2F..%2Fb']
	])('%s deletes %j at %s', (register, record, path) => {
		expect(SIMPLE_BULK_DELETES[register].path(record as { id: string }, { organisationId: 'o1', projectId: 'p1' })).toBe(path);
	});

	it('deletes each selected record on the service and keeps the refused ones', async () => {
		const refused = new Set(['b']);
		callService.mockImplementation(async (path: string) =>
			refused.has(path.split('/').pop() ?? '')
				? { ok: false, status: 403, cause: 'status', error: 'Not allowed', fieldErrors: {}, answer: null }
				: { ok: true, status: 200, value: { success: true } }
		);
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		const outcome = await runSimpleBulkDelete(SIMPLE_BULK_DELETES.permits, [{ id: 'a' }, { id: 'b' }, { id: 'c', hostOrgId: 'h9' }], {
			organisationId: 'o1',
			projectId: 'p1'
		});
		expect(callService.mock.calls.map(([path, , options]) => `${options.method} ${path} ${options.failure}`)).toEqual([
			'DELETE /api/permits/o1/p1/a Failed to delete selected permits',
			'DELETE /api/permits/o1/p1/b Failed to delete selected permits',
			'DELETE /api/permits/h9/p1/c Failed to delete selected permits'
		]);
		expect(outcome).toEqual({ succeeded: ['a', 'c'], failed: ['b'] });
		expect(warn).toHaveBeenCalledWith('[register] permits-register: Not allowed');
	});
});
