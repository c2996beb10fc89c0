import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import type { RegisterRow } from '$lib/documents/register/document-rows';
import type { RegisterState } from '$lib/shared/register/register-state.svelte';
import { TemporaryDocumentsFlow } from './temporary-flow.svelte';
import { registerTexts, TEMPORARY_DELETE } from './temporary-documents';

afterEach(() => vi.restoreAllMocks());

const row = (id: string, fileName = `${id} plan (final).pdf`) => ({ id, fileName, documentName: id }) as RegisterRow;

function setup() {
	const shown: string[] = [];
	const selection = { deselected: [] as string[], cleared: 0 };
	const register = {
		deselect: (ids: readonly string[]) => selection.deselected.push(...ids),
		clearSelection: () => selection.cleared++,
		selectedRecords: () => []
	} as unknown as RegisterState<RegisterRow>;
	let reloads = 0;
	const gone: string[] = [];
	const stored = new Map<string, string>();
	const flow = new TemporaryDocumentsFlow({
		register: () => register,
		scope: () => ({ organisationId: 'o1', projectId: 'p1' }),
		go: (href) => gone.push(href),
		reload: () => reloads++,
		notifier: { success: (text) => shown.push(`ok: ${text}`), error: (text) => shown.push(`error: ${text}`) },
		store: (key, value) => stored.set(key, value)
	});
	return { flow, shown, selection, reloads: () => reloads, gone, stored };
}

describe('temporary documents', () => {
	it('deletes a document through the service alone, whatever its file is called', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow, shown, selection, reloads } = setup();
		await flow.deleteOne(row('d1'));
		expect(service.sent.map((request) => `${request.method} ${request.path}`)).toEqual(['DELETE /api/documents/d1']);
		expect(shown).toEqual(['ok: Document deleted successfully']);
		expect(selection.deselected).toEqual(['d1']);
		expect(reloads()).toBe(1);
	});

	it('says so and keeps the row when the delete fails', async () => {
		fakeService({ status: 500, body: { error: 'locked' } });
		const { flow, shown, reloads } = setup();
		await flow.deleteOne(row('d1'));
		expect(shown).toEqual(['error: Failed to delete document']);
		expect(reloads()).toBe(0);
	});

	it('asks before registering and sends the chosen documents', async () => {
		const service = fakeService({ status: 200, body: { success: true, type: 'success' } });
		const { flow, shown, selection } = setup();
		flow.askRegister([]);
		expect(shown).toEqual(['error: Please select at least one document to register']);
		expect(flow.registering.open).toBe(false);
		flow.askRegister([row('d1'), row('d2')]);
		expect(flow.registering.open).toBe(true);
		await flow.confirmRegister();
		expect(service.sent[0]).toMatchObject({ path: '/api/documents/register-status', body: { documentIds: ['d1', 'd2'] } });
		expect(shown.at(-1)).toBe('ok: Documents registered successfully');
		expect(selection.cleared).toBe(1);
		expect(flow.registering.open).toBe(false);
	});

	it('keeps the dialog open when registering fails', async () => {
		fakeService({ status: 409, body: { success: false, error: 'already registered' } });
		const { flow, shown } = setup();
		flow.askRegister([row('d1')]);
		await flow.confirmRegister();
		expect(shown).toEqual(['error: Failed to register documents']);
		expect(flow.registering.open).toBe(true);
	});

	it('hands the selection with its details to the upload page in edit mode', async () => {
		fakeService({ status: 200, body: { success: true, data: { id: 'd1', title: 'Plan', contentLength: 12 } } });
		const { flow, gone, stored } = setup();
		await flow.bulkEdit([row('d1')]);
		expect(JSON.parse(stored.get('bulkEditDocuments')!)).toEqual([expect.objectContaining({ id: 'd1', title: 'Plan', contentLength: 12 })]);
		expect(gone).toEqual(['/o1/p1/documents/upload?mode=edit']);
	});

	it.each([
		[1, 'Register Document', 'This will register 1 document to the document register.', 'Delete Document', 'Successfully deleted 1 document'],
		[3, 'Register Documents', 'This will register 3 documents to the document register.', 'Delete Documents', 'Successfully deleted 3 documents']
	])('texts for %i', (n, confirm, body, deleteConfirm, deleted) => {
		expect(registerTexts.confirm(n)).toBe(confirm);
		expect(registerTexts.body(n)).toContain(body);
		expect(TEMPORARY_DELETE.confirm(n)).toBe(deleteConfirm);
		expect(TEMPORARY_DELETE.success(n)).toBe(deleted);
		expect(TEMPORARY_DELETE.path({ id: 'a/b' }, { organisationId: 'o', projectId: 'p' })).toBe('/api/documents/a%2Fb');
	});
});
