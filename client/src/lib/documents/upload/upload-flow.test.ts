import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import type { UploadStatus } from '$lib/shared/storage/upload-list.svelte';
import { DocumentUploadFlow, type UploadNotifier } from './upload-flow.svelte';

afterEach(() => vi.restoreAllMocks());

function notices() {
	const shown: string[] = [];
	const notifier: UploadNotifier = {
		success: (text) => void shown.push(`ok: ${text}`),
		error: (text, description) => void shown.push(`error: ${text}${description ? ` | ${description}` : ''}`),
		info: (text, description) => void shown.push(`info: ${text}${description ? ` | ${description}` : ''}`),
		lasting: (text) => {
			shown.push(`lasting: ${text}`);
			return text;
		},
		dismiss: () => {}
	};
	return { shown, notifier };
}

function flowFor(mode: 'plain' | 'edit' = 'plain') {
	const { shown, notifier } = notices();
	const flow = new DocumentUploadFlow({ organisationId: 'org-1', projectId: 'p-1', mode, notifier, sleep: async () => {} });
	return { flow, shown };
}

const details = (id: string, change: Record<string, unknown> = {}): FakeAnswer => ({
	status: 200,
	body: {
		success: true,
		data: { id, documentId: id, documentNumber: `N-${id}`, title: `Title ${id}`, typeId: 't1', revision: 'A', statusId: 's1', ...change }
	}
});

/** An entry as the page has it once its file is stored and its record made. */
function storedEntry(flow: DocumentUploadFlow, id: string, name: string, options: { kept?: boolean; status?: UploadStatus } = {}) {
	flow.list.entries.push({
		id,
		documentId: `doc-${id}`,
		key: `documents/${id}-${name}`,
		name,
		size: 10,
		type: 'application/pdf',
		progress: 100,
		uploadStatus: options.status ?? 'uploaded',
		speed: 0,
		lastLoaded: 0,
		lastTime: 0,
		error: ''
	});
	flow.records[id] = { registerId: 'r', organisationUserId: 'u', createdHere: true, kept: options.kept ?? false };
	flow.selected[id] = true;
}

const deletes = (sent: { method: string; path: string }[]) =>
	sent.filter((request) => request.method === 'DELETE').map((request) => decodeURIComponent(request.path));

describe('leaving the page', () => {
	it('never deletes documents opened for bulk edit', async () => {
		const service = fakeService(details('d1'));
		const { flow, shown } = flowFor('edit');
		flow.loadForEditing(
			JSON.stringify([
				{ id: 'd1', fileName: 'a.pdf', contentLength: 5 },
				{ id: 'd2', fileName: 'b.pdf' },
				{ id: 'd3', documentName: 'C' }
			])
		);
		expect(flow.entries.map((entry) => [entry.documentId, entry.uploadStatus, flow.selected[entry.id]])).toEqual([
			['d1', 'uploaded', true],
			['d2', 'uploaded', true],
			['d3', 'uploaded', true]
		]);
		expect(shown).toContain('ok: Loaded 3 documents for editing');
		expect(flow.leaveGuarded).toBe(false);
		await flow.cleanUp();
		expect(deletes(service.sent)).toEqual([]);
		expect(flow.entries).toHaveLength(3);
	});

	it.each([['not a list', '{"id":"d1"}'], ['not JSON', '[{'], ['nothing stored', null]])(
		'refuses a hand-over that is %s',
		(_, stored) => {
			fakeService();
			const { flow, shown } = flowFor('edit');
			flow.loadForEditing(stored);
			expect(flow.entries).toEqual([]);
			expect(shown).toEqual(['error: Failed to load documents for editing']);
		}
	);

	it('deletes only the uploads this page made and nobody kept', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow } = flowFor();
		storedEntry(flow, 'e1', 'plan-one.pdf');
		storedEntry(flow, 'e2', 'kept.pdf', { kept: true });
		storedEntry(flow, 'e3', 'two.pdf');
		expect(flow.leaveGuarded).toBe(true);
		await flow.cleanUp();
		expect(deletes(service.sent).sort()).toEqual(['/api/documents/doc-e1', '/api/documents/doc-e3']);
		expect(flow.entries.map((entry) => entry.id)).toEqual(['e2']);
		expect(flow.leaveGuarded).toBe(false);
	});

	it('keeps an entry whose delete failed on the list', async () => {
		fakeService({ status: 500, body: { error: 'down' } });
		const { flow } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf');
		await flow.cleanUp();
		expect(flow.entries.map((entry) => entry.id)).toEqual(['e1']);
	});
});

describe('forms and saves', () => {
	it('marks an entry unsaved only while its form differs from the saved copy', async () => {
		fakeService(details('doc-e1'));
		const { flow } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf');
		await flow.open('e1');
		expect(flow.isUnsaved('e1')).toBe(false);
		for (const [field, value, unsaved] of [
			['title', 'Changed', true],
			['title', 'Title doc-e1', false],
			['revisionDate', '2026-02-03', true],
			['revisionDate', '', false],
			['typeId', '', true]
		] as const) {
			flow.setField('e1', field, value);
			expect([field, value, flow.isUnsaved('e1')]).toEqual([field, value, unsaved]);
		}
	});

	it('retries a details load three times on 404 or 500, then says so', async () => {
		const service = fakeService({ status: 404, body: {} }, { status: 500, body: {} });
		const { flow, shown } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf');
		expect(await flow.loadForm('e1')).toBe(false);
		expect(service.sent).toHaveLength(4);
		expect(shown).toEqual(['error: Failed to load document details for doc-e1']);
	});

	it('does not retry a refusal', async () => {
		const service = fakeService({ status: 403, body: {} });
		const { flow } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf');
		expect(await flow.loadForm('e1')).toBe(false);
		expect(service.sent).toHaveLength(1);
	});

	it('sends a cleared grid cell as empty, and a partial save marks only the saved rows Ready', async () => {
		const service = fakeService(details('doc-e1'), details('doc-e2'), {
			status: 200,
			body: { success: true, type: 'partial', message: '1 of 2 saved', details: { failed: 1, failedIds: ['doc-e2'] } }
		});
		const { flow, shown } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf');
		storedEntry(flow, 'e2', 'b.pdf');
		await flow.loadForm('e1');
		await flow.loadForm('e2');
		flow.setField('e1', 'title', '');
		flow.setField('e1', 'typeId', '');
		flow.setField('e2', 'notes', 'late');
		await flow.saveGrid();
		const rows = service.sent.at(-1)!.body as Record<string, unknown>[];
		expect(service.sent.at(-1)!.path).toBe('/api/documents/register-gridview');
		expect(rows[0]).toMatchObject({ id: 'doc-e1', title: '', typeId: '', documentNumber: 'N-doc-e1', revisionDate: '' });
		expect(rows[1]).toMatchObject({ id: 'doc-e2', notes: 'late' });
		expect([flow.statusOf('e1'), flow.isUnsaved('e1')]).toEqual(['success', false]);
		expect([flow.statusOf('e2'), flow.isUnsaved('e2')]).toEqual(['uploaded', true]);
		expect(shown).toContain('error: 1 of 2 saved | Failed documents: doc-e2');
	});

	it('"Save Changes" saves each selected entry that needs it and counts the outcomes', async () => {
		fakeService(details('doc-e1'), { status: 200, body: { success: true, type: 'success' } }, { status: 500, body: {} });
		const { flow, shown } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf');
		storedEntry(flow, 'e2', 'ready.pdf', { status: 'success' });
		await flow.loadForm('e1');
		await flow.saveSelected();
		expect(flow.statusOf('e1')).toBe('success');
		expect(shown).toContain('ok: Saved 1 document as ready');
		flow.setField('e1', 'notes', 'n');
		flow.selected['e2'] = false;
		await flow.saveSelected();
		expect(shown).toContain('error: Failed to save 1 document');
		expect(flow.isUnsaved('e1')).toBe(true);
	});
});

describe('AI Complete', () => {
	it('processes only the PDFs, the first without patterns and the next with what it taught', async () => {
		const processed = (data: Record<string, unknown>): FakeAnswer => ({ status: 200, body: { success: true, data } });
		const service = fakeService(
			processed({ documentNumber: 'A-101', revision: 'B', type: 'Drawing', discipline: '' }),
			{ status: 200, body: { success: true } },
			details('doc-e1'),
			processed({ documentNumber: 'A-102' }),
			{ status: 200, body: { success: true } },
			details('doc-e3')
		);
		const { flow, shown } = flowFor();
		flow.choices = {
			types: [{ id: 't-draw', name: 'Drawing' }],
			statuses: [{ id: 's-app', name: 'Approved' }, { id: 's-wip', name: 'Work in Progress' }],
			disciplines: [{ id: 'd-gen', name: 'General' }]
		};
		storedEntry(flow, 'e1', 'one.pdf');
		storedEntry(flow, 'e2', 'notes.docx');
		storedEntry(flow, 'e3', 'two.PDF');
		await flow.aiComplete();
		const processes = service.sent.filter((request) => request.path.endsWith('/process'));
		expect(processes.map((request) => [request.path, request.body])).toEqual([
			['/api/documents/doc-e1/process', {}],
			[
				'/api/documents/doc-e3/process',
				{
					patterns: expect.objectContaining({
						documentNumberFormat: 'Single letter prefix with hyphen and 3 digits (e.g., "A-101")',
						revisionFormat: 'letter',
						dateFormat: '',
						discipline: ''
					})
				}
			]
		]);
		const choices = service.sent.find((request) => request.path.endsWith('/update-fields'));
		// An empty discipline matches nothing; a working status comes first.
		expect(choices?.body).toEqual({ typeId: 't-draw', statusId: 's-wip' });
		expect([flow.statusOf('e1'), flow.statusOf('e2'), flow.statusOf('e3')]).toEqual(['check', 'uploaded', 'check']);
		expect(shown).toContain('info: Processing 1 remaining documents with learned patterns...');
		expect(shown.at(-1)).toBe('ok: All 2 documents processed successfully');
		expect(flow.registerReadiness.text).toBe('Cannot register: 2 need review, 1 needs completion. Click "Save Changes" to make the documents ready.');
	});

	it.each([
		['nothing selected', [], 'error: Please select at least one document to process'],
		['no PDF among the selection', ['a.docx', 'b.xlsx'], 'error: Please select at least one PDF document to process']
	])('refuses with %s', async (_, names, notice) => {
		const service = fakeService();
		const { flow, shown } = flowFor();
		names.forEach((name, index) => storedEntry(flow, `e${index}`, name));
		await flow.aiComplete();
		expect(shown).toEqual([notice]);
		expect(service.sent).toEqual([]);
	});

	it('marks a failed file as an error and counts it out', async () => {
		fakeService({ status: 500, body: { error: 'unreadable' } });
		const { flow, shown } = flowFor();
		storedEntry(flow, 'e1', 'one.pdf');
		await flow.aiComplete();
		expect(flow.list.get('e1')).toMatchObject({ uploadStatus: 'error', error: 'Failed to process one.pdf' });
		expect(shown.at(-1)).toBe('info: Processed 0 of 1 documents');
	});
});

describe('register and temporary', () => {
	it('keeps registered entries out of the clean-up and opens the success dialog', async () => {
		const service = fakeService({ status: 200, body: { success: true, type: 'success' } });
		const { flow, shown } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf', { status: 'success' });
		storedEntry(flow, 'e2', 'b.pdf', { status: 'success' });
		flow.selected['e2'] = false;
		expect(flow.registerReadiness.text).toBe('All 1 document is ready for registration');
		expect(await flow.register()).toBe(true);
		expect(service.sent[0]).toMatchObject({ path: '/api/documents/register-status', body: { documentIds: ['doc-e1'] } });
		expect(shown).toEqual(['ok: Documents registered successfully']);
		expect(flow.registeredDialog).toBe(true);
		expect(flow.abandoned.map((entry) => entry.id)).toEqual(['e2']);
	});

	it('keeps nothing when the service refuses', async () => {
		fakeService({ status: 200, body: { success: true, type: 'error', message: 'no' } });
		const { flow, shown } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf', { status: 'success' });
		expect(await flow.park()).toBe(false);
		expect(shown).toEqual(['error: Failed to save in temporary files']);
		expect(flow.abandoned).toHaveLength(1);
	});

	it('does nothing while an entry is not ready', async () => {
		const service = fakeService();
		const { flow } = flowFor();
		storedEntry(flow, 'e1', 'a.pdf', { status: 'check' });
		expect(await flow.register()).toBe(false);
		expect(service.sent).toEqual([]);
	});
});
