import { describe, expect, it, vi } from 'vitest';
import { TOOLS } from '$lib/core/tools/registry';
import { fakeCalls, type FakeCallAnswer } from '$test/fake-calls';
import { CustomFieldsFlow, MailPrefixFlow, ReplyTypesFlow } from './mail-type-extras.svelte';
import { settingsTools, toolsBase } from './tool-catalogue';

const service = vi.hoisted(() => ({ answers: [] as FakeCallAnswer[], sent: [] as { method: string; path: string; body: unknown }[] }));
vi.mock('$lib/core/service', async (original) => ({
	...(await original<object>()),
	call: (await import('$test/fake-calls')).fakeCall(service)
}));

function fakeService(...answers: FakeCallAnswer[]) {
	Object.assign(service, fakeCalls(...answers));
	return service;
}

const ok = (body: Record<string, unknown> = {}) => ({ status: 200, body: { success: true, ...body } });
const refused = (status: number, body: Record<string, unknown> = {}) => ({ status, body: { success: false, ...body } });
const RFI = { id: 't1', name: 'RFI', mailTypePrefix: 'RFI' };
const notifier = () => ({ success: vi.fn(), error: vi.fn() });

describe('tool settings index', () => {
	it.each([
		{ project: true, placement: 'project' as const },
		{ project: false, placement: 'organisation' as const }
	])('lists the same tools, in the same order, as the sidebar ($placement)', ({ project, placement }) => {
		const sidebar = TOOLS.find((tool) => tool.key === 'tools')![placement]!.items!.map((item) => item.path);
		expect(settingsTools(project).map((tool) => `/tools/${tool.segment}`)).toEqual(sidebar);
	});

	it('addresses both levels', () => {
		expect([toolsBase('o1'), toolsBase('o1', 'p1')]).toEqual(['/o1/tools', '/o1/p1/tools']);
	});
});

describe('custom fields of a mail type', () => {
	it('loads, refuses a blank name, adds, edits and deletes, telling the counts to refresh', async () => {
		const sent = fakeService(
			ok({ customFields: [{ id: 'f1', name: 'Cost', fieldType: 'currency', required: true }] }),
			ok({ customField: { id: 'f2', name: 'Due', fieldType: 'date', required: false } }),
			ok(),
			refused(409, { error: 'Field is in use' }),
			ok()
		).sent;
		const changed = vi.fn();
		const notify = notifier();
		const flow = new CustomFieldsFlow(changed, notify);
		await flow.open(RFI);
		expect(flow.fields.map((field) => field.name)).toEqual(['Cost']);

		expect(await flow.save()).toBe(false);
		expect(flow.nameError).toBe('Field name is required');
		expect(sent).toHaveLength(1);

		flow.values = { name: '  Due ', fieldType: 'date', required: false };
		expect(await flow.save()).toBe(true);
		expect(sent[1]).toEqual({ method: 'POST', path: '/api/mail/mail-types/t1/custom-fields', body: { name: 'Due', fieldType: 'date', required: false } });
		expect(notify.success).toHaveBeenLastCalledWith('Custom field created');

		flow.edit(flow.fields[0]!);
		flow.values.required = false;
		expect(await flow.save()).toBe(true);
		expect(sent[2]).toMatchObject({ method: 'PUT', path: '/api/mail/mail-types/t1/custom-fields/f1' });
		expect(flow.fields[0]!.required).toBe(false);

		flow.deleting.show(flow.fields[1]!);
		expect(await flow.remove()).toBe(false);
		expect(notify.error).toHaveBeenLastCalledWith('Field is in use');
		expect(flow.fields).toHaveLength(2);
		expect(await flow.remove()).toBe(true);
		expect(flow.fields.map((field) => field.id)).toEqual(['f1']);
		expect(notify.success).toHaveBeenLastCalledWith('Custom field deleted');
		expect(changed).toHaveBeenCalledTimes(3);
	});
});

describe('reply/forward types of a mail type', () => {
	it('replaces the whole list, and removes one by sending the list without it', async () => {
		const sent = fakeService(
			ok({ allowedTypes: [{ id: 't2', name: 'Instruction' }, { id: 't3', name: 'Notice' }] }),
			ok({ allowedTypes: [{ id: 't3', name: 'Notice' }] }),
			ok({ allowedTypes: [] })
		).sent;
		const notify = notifier();
		const flow = new ReplyTypesFlow({ organisationId: 'o1', projectId: 'p1' }, undefined, notify);
		await flow.open(RFI);
		expect(sent[0]!.path).toBe('/api/o1/p1/mail-templates/reply-types/t1');

		expect(await flow.remove('t2')).toBe(true);
		expect(sent[1]).toEqual({ method: 'POST', path: '/api/o1/p1/mail-templates/reply-types/t1', body: { allowedMailTypeIds: ['t3'] } });
		expect(notify.success).toHaveBeenLastCalledWith('Reply type removed');

		flow.configure();
		flow.toggle('t3', false);
		expect(await flow.save()).toBe(true);
		expect(sent[2]!.body).toEqual({ allowedMailTypeIds: [] });
		expect(flow.allowed).toEqual([]);
		expect(notify.success).toHaveBeenLastCalledWith('Reply types updated');
	});
});

describe('organisation mail prefix', () => {
	it.each([
		{ typed: 'ACME', sent: 'ACME' },
		{ typed: '   ', sent: null }
	])('sends "$typed" as $sent', async ({ typed, sent }) => {
		const service = fakeService(ok());
		const flow = new MailPrefixFlow('o1', 'OLD', notifier());
		flow.edit();
		flow.value = typed;
		expect(await flow.save()).toBe(true);
		expect(service.sent).toEqual([{ method: 'PUT', path: '/api/organisations/o1/mail-prefix', body: { mailPrefix: sent } }]);
		expect(flow.prefix).toBe(sent);
	});

	it('refuses more than 8 characters and keeps the old prefix when the service refuses', async () => {
		const service = fakeService(refused(500));
		const notify = notifier();
		const flow = new MailPrefixFlow('o1', 'OLD', notify);
		flow.edit();
		flow.value = 'TOOLONGXX';
		expect(await flow.save()).toBe(false);
		expect(service.sent).toHaveLength(0);
		flow.value = 'NEW';
		expect(await flow.save()).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Failed to update mail prefix');
		expect(flow.prefix).toBe('OLD');
	});
});
