import { describe, expect, it, vi } from 'vitest';
import { fakeCalls, type FakeCallAnswer } from '$test/fake-calls';
import { bulkSwitchText, entriesToSwitch, groupOutcome } from './list-texts';
import { panelButtons, panelLists, panelText, settingsHref } from './settings-required';
import { DOCUMENT_PANEL, MAIL_PANEL, panelActions } from './tool-settings-actions';
import { ToolSettingsFlow } from './tool-settings-flow.svelte';
import { DOCUMENT_LISTS, entryBody, entryErrors, emptyValues, LIST_KINDS, MAIL_LISTS } from './template-lists';

const service = vi.hoisted(() => ({ answers: [] as FakeCallAnswer[], sent: [] as { method: string; path: string; body: unknown }[] }));
vi.mock('$lib/core/service', async (original) => ({
	...(await original<object>()),
	call: (await import('$test/fake-calls')).fakeCall(service)
}));

/** The service answers these, in order, from now on. */
function fakeService(...answers: FakeCallAnswer[]) {
	Object.assign(service, fakeCalls(...answers));
	return service;
}

const ORG = { organisationId: 'o1' };
const PROJECT = { organisationId: 'o1', projectId: 'p1' };
const ok = (body: Record<string, unknown> = {}) => ({ status: 200, body: { success: true, ...body } });
const refused = (status: number, body: Record<string, unknown> = {}) => ({ status, body: { success: false, ...body } });
const entry = (id: string, isActive?: boolean) => ({ id, name: id.toUpperCase(), description: null, isActive });

function notifier() {
	return { success: vi.fn(), error: vi.fn() };
}

describe('switch and outcome rules', () => {
	it('sends a switch only for entries not yet in the wanted state', () => {
		const entries = [entry('a', true), entry('b', false), entry('c')];
		expect(entriesToSwitch(entries, true).map((e) => e.id)).toEqual(['b', 'c']);
		expect(entriesToSwitch(entries, false).map((e) => e.id)).toEqual(['a']);
	});

	it.each([
		{ active: true, failed: 0, ok: true, text: 'All document types activated for this project' },
		{ active: false, failed: 0, ok: true, text: 'All document types deactivated for this project' },
		{ active: true, failed: 2, ok: false, text: 'Failed to activate 2 document types' },
		{ active: false, failed: 1, ok: false, text: 'Failed to deactivate 1 document types' }
	])('bulk switch active=$active failed=$failed', ({ active, failed, ok, text }) => {
		expect(bulkSwitchText(LIST_KINDS.documentTypes, active, failed)).toEqual({ ok, text });
	});

	it.each([
		{ parts: [true, true, true], ok: true, anyDone: true, text: 'Done' },
		{ parts: [true, false, true], ok: false, anyDone: true, text: 'Failed to create statuses' },
		{ parts: [false, false, true], ok: false, anyDone: true, text: 'Failed to create types and statuses' },
		{ parts: [false, false, false], ok: false, anyDone: false, text: 'Failed to create types, statuses and disciplines' }
	])('a group succeeds only when every part did: $parts', ({ parts, ok, anyDone, text }) => {
		const labels = ['types', 'statuses', 'disciplines'];
		expect(groupOutcome(parts.map((done, i) => ({ label: labels[i]!, ok: done })), 'Done')).toEqual({ ok, text, anyDone });
	});
});

describe('entry dialog rules', () => {
	it.each([
		{ kind: LIST_KINDS.documentTypes, values: { name: ' ' }, errors: { name: 'Name is required' } },
		{ kind: LIST_KINDS.documentTypes, values: { name: 'Drawing' }, errors: {} },
		{ kind: LIST_KINDS.mailTypes, values: { name: 'RFI', prefix: '' }, errors: { prefix: 'Prefix is required' } },
		{ kind: LIST_KINDS.mailTypes, values: { name: 'RFI', prefix: 'ABCDEFGHI' }, errors: { prefix: 'Prefix must be at most 8 characters' } },
		{ kind: LIST_KINDS.mailTypes, values: { name: 'RFI', prefix: 'ABCDEFGH' }, errors: {} },
		{ kind: LIST_KINDS.mailTextTemplates, values: { name: 'Ack', content: '' }, errors: { content: 'Content is required' } }
	])('$kind.key $values', ({ kind, values, errors }) => {
		expect(entryErrors(kind, { ...emptyValues(), ...values })).toEqual(errors);
	});

	it('builds add and edit bodies per kind and owner', () => {
		const status = { ...emptyValues(), name: ' Approved ', style: 'success' as const };
		expect(entryBody(LIST_KINDS.documentStatuses, status, { id: 'n1', scope: PROJECT })).toEqual({
			id: 'n1',
			name: 'Approved',
			description: null,
			documentStatusStyle: 'success',
			projectId: 'p1'
		});
		expect(entryBody(LIST_KINDS.mailTypes, { ...emptyValues(), name: 'RFI', prefix: 'RFI', description: 'x' }, { id: 'n2', scope: ORG })).toEqual({
			id: 'n2',
			name: 'RFI',
			description: 'x',
			mailTypePrefix: 'RFI',
			organisationId: 'o1'
		});
		expect(entryBody(LIST_KINDS.mailTextTemplates, { ...emptyValues(), name: 'Ack', content: 'Thanks' })).toEqual({
			name: 'Ack',
			description: null,
			content: 'Thanks',
			mailTypeIds: null
		});
	});
});

describe('settings-required panel', () => {
	it.each([
		{ hasOrgTemplates: true, canActivate: true, canCreateDefaults: true, expected: { activate: true, createDefaults: 'Create New Defaults' } },
		{ hasOrgTemplates: false, canActivate: true, canCreateDefaults: true, expected: { activate: false, createDefaults: 'Create Defaults' } },
		{ hasOrgTemplates: true, canActivate: false, canCreateDefaults: true, expected: { activate: false, createDefaults: 'Create Defaults' } },
		{ hasOrgTemplates: true, canActivate: true, canCreateDefaults: false, expected: { activate: true, createDefaults: null } }
	])('buttons with templates=$hasOrgTemplates activate=$canActivate defaults=$canCreateDefaults', ({ expected, ...input }) => {
		expect(panelButtons(input)).toEqual(expected);
	});

	it('says what it offers and where the settings are', () => {
		expect(panelText('Documents', true, 'x')).toBe(
			'Your organisation already has documents settings configured. Activate them for this project, or create new defaults.'
		);
		expect(panelText('Mail', false, 'Set up mail')).toBe('Set up mail');
		expect(panelLists('Contracts').map((list) => list.label)).toEqual(['Contract types', 'Contract statuses']);
		expect(panelLists('Permits')).toEqual([{ label: 'Settings' }]);
		expect(settingsHref('o1', 'p1', 'documents')).toBe('/o1/p1/tools/documents');
		expect(settingsHref('o1', undefined, 'mail')).toBe('/o1/tools/mail');
	});
});

describe('panel actions', () => {
	it('creating document defaults reports success only when all three lists were created, naming what failed', async () => {
		const service = fakeService(ok({ documentTypes: [] }), refused(500, { error: 'Disk full' }), refused(500));
		const reload = vi.fn();
		const notify = notifier();
		const actions = panelActions(DOCUMENT_PANEL, 'o1', 'p1', reload, notify);
		expect(await actions.onCreateDefaults()).toBe(false);
		expect(service.sent.map((request) => request.path)).toEqual([
			'/api/projects/p1/documents/templates/document-types/defaults',
			'/api/projects/p1/documents/templates/document-statuses/defaults',
			'/api/projects/p1/documents/templates/document-disciplines/defaults'
		]);
		expect(service.sent.every((request) => JSON.stringify(request.body) === '{"organisationId":"o1"}')).toBe(true);
		expect(notify.success).not.toHaveBeenCalled();
		expect(notify.error).toHaveBeenCalledWith('Failed to create document statuses (Disk full) and document disciplines');
		// Types were created, so the page shows the service's state again.
		expect(reload).toHaveBeenCalledOnce();
	});

	it('creating mail defaults succeeds when every list was created; activation sends the whole-tool switch', async () => {
		const service = fakeService(ok(), ok(), ok(), ok());
		const reload = vi.fn();
		const notify = notifier();
		const actions = panelActions(MAIL_PANEL, 'o1', 'p1', reload, notify);
		expect(await actions.onCreateDefaults()).toBe(true);
		expect(notify.success).toHaveBeenLastCalledWith('Mail settings created for this project');
		expect(await actions.onActivateTemplates()).toBe(true);
		expect(service.sent.at(-1)).toEqual({ method: 'POST', path: '/api/projects/p1/activate-templates/mail', body: { organisationId: 'o1' } });
		expect(notify.success).toHaveBeenLastCalledWith('Mail settings activated for this project');
		expect(reload).toHaveBeenCalledTimes(2);
	});

	it('a refused activation shows the service error and does not reload', async () => {
		fakeService(refused(409, { error: 'Your organisation has no tool templates to activate yet' }));
		const reload = vi.fn();
		const notify = notifier();
		const actions = panelActions(DOCUMENT_PANEL, 'o1', 'p1', reload, notify);
		expect(await actions.onActivateTemplates()).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Your organisation has no tool templates to activate yet');
		expect(reload).not.toHaveBeenCalled();
	});
});

describe('ToolSettingsFlow sections', () => {
	const projectData = {
		documentTypes: [entry('own')],
		orgDocumentTypes: [entry('a', true), entry('b', false), entry('c', false)],
		documentStatuses: [],
		orgDocumentStatuses: [],
		documentDisciplines: [],
		orgDocumentDisciplines: []
	};

	function projectFlow(notify = notifier()) {
		const flow = new ToolSettingsFlow(DOCUMENT_LISTS, PROJECT, '/api/project/o1/p1/tools/document-templates', projectData, {
			notify,
			makeId: () => 'new-id'
		});
		return { flow, section: flow.section('documentTypes')!, notify };
	}

	it('"Activate All" with one of three already active sends two requests', async () => {
		const service = fakeService(ok());
		const { section, notify } = projectFlow();
		expect(await section.setAll(true)).toBe(true);
		expect(service.sent).toEqual([
			{ method: 'POST', path: '/api/documents/document-types/activate', body: { documentTypeId: 'b', projectId: 'p1', isActive: true } },
			{ method: 'POST', path: '/api/documents/document-types/activate', body: { documentTypeId: 'c', projectId: 'p1', isActive: true } }
		]);
		expect(section.orgEntries.map((e) => e.isActive)).toEqual([true, true, true]);
		expect(notify.success).toHaveBeenCalledWith('All document types activated for this project');
	});

	it('"Activate All" with a failure says how many failed and reloads the lists from the service', async () => {
		const service = fakeService(
			ok(),
			refused(500),
			ok({ ...projectData, orgDocumentTypes: [entry('a', true), entry('b', true), entry('c', false)] })
		);
		const { section, notify } = projectFlow();
		expect(await section.setAll(true)).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Failed to activate 1 document types');
		expect(service.sent.at(-1)).toMatchObject({ method: 'GET', path: '/api/project/o1/p1/tools/document-templates' });
		expect(section.orgEntries.map((e) => e.isActive)).toEqual([true, true, false]);
	});

	it('one switch changes the shown entry only when the service agrees', async () => {
		fakeService(refused(403, { error: 'You cannot manage tools' }), ok());
		const { section, notify } = projectFlow();
		expect(await section.setActive(section.orgEntries[1]!, true)).toBe(false);
		expect(section.orgEntries[1]!.isActive).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('You cannot manage tools');
		expect(await section.setActive(section.orgEntries[1]!, true)).toBe(true);
		expect(section.orgEntries[1]!.isActive).toBe(true);
		expect(notify.success).toHaveBeenCalledWith('Document type activated for this project');
	});

	it('adds, edits and deletes entries of the organisation list, changing the list only on success', async () => {
		const service = fakeService(
			ok({ documentType: { id: 'new-id', name: 'Drawing', description: null, organisationId: 'o1' } }),
			refused(500),
			ok(),
			ok()
		);
		const notify = notifier();
		const flow = new ToolSettingsFlow(DOCUMENT_LISTS, ORG, '/api/organisation/o1/tools', { documentTypes: [] }, { notify, makeId: () => 'new-id' });
		const section = flow.section('documentTypes')!;

		section.openAdd();
		expect(await section.save()).toBe(false); // empty name: nothing sent
		expect(section.error('name')).toBe('Name is required');
		section.values.name = 'Drawing';
		expect(await section.save()).toBe(true);
		expect(service.sent[0]).toEqual({
			method: 'POST',
			path: '/api/documents/templates/types',
			body: { id: 'new-id', name: 'Drawing', description: null, organisationId: 'o1' }
		});
		expect(section.entries.map((e) => e.name)).toEqual(['Drawing']);
		expect(notify.success).toHaveBeenLastCalledWith('Document type added successfully');

		section.openEdit(section.entries[0]!);
		section.values.name = 'Drawings';
		expect(await section.save()).toBe(false);
		expect([section.editor.open, section.entries[0]!.name]).toEqual([true, 'Drawing']);
		expect(notify.error).toHaveBeenLastCalledWith('Failed to update document type');
		expect(await section.save()).toBe(true);
		expect(service.sent[2]).toMatchObject({ method: 'PUT', path: '/api/documents/templates/types/new-id' });
		expect(section.entries[0]!.name).toBe('Drawings');

		section.deleting.show(section.entries[0]!);
		expect(await section.remove()).toBe(true);
		expect(service.sent[3]).toMatchObject({ method: 'DELETE', path: '/api/documents/templates/types/new-id' });
		expect(section.entries).toEqual([]);
		expect(notify.success).toHaveBeenLastCalledWith('Document type deleted successfully');
	});

	it('"Create Defaults" appends the returned entries once', async () => {
		const service = fakeService(ok({ mailStatuses: [entry('own'), entry('s2')] }));
		const notify = notifier();
		const flow = new ToolSettingsFlow(MAIL_LISTS, PROJECT, '/x', { mailStatuses: [entry('own')] }, { notify });
		const section = flow.section('mailStatuses')!;
		expect(await section.createDefaults()).toBe(true);
		expect(service.sent[0]).toEqual({ method: 'POST', path: '/api/projects/p1/mail/templates/mail-statuses/defaults', body: { organisationId: 'o1' } });
		expect(section.entries.map((e) => e.id)).toEqual(['own', 's2']);
		expect(notify.success).toHaveBeenCalledWith('Default mail statuses created successfully');
	});
});
