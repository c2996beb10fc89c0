import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}) }));
vi.mock('$app/state', () => ({ page: { url: new URL('http://localhost/') } }));

import { fakeService, type FakeAnswer } from '$test/fake-service';
import { RegisterState, type RegisterAddress } from '$lib/shared/register/register-state.svelte';
import type { RegisterColumn } from '$lib/shared/register/engine';
import type { RegisterRow } from './document-rows';
import { DocumentRegisterFlow } from './document-register.svelte';
import { BULK_EDIT_STORAGE_KEY, DOCUMENT_REGISTER } from './document-register';
import { documentColumns } from './document-columns';

const ok = (body: object = {}): FakeAnswer => ({ status: 200, body: { success: true, ...body } });
const refused = (status = 500, message = 'nope'): FakeAnswer => ({ status, body: { success: false, message } });

const columns: RegisterColumn<RegisterRow>[] = [{ accessorKey: 'documentNumber', header: 'Document Number' }];

function doc(id: string, fields: Partial<RegisterRow> = {}): RegisterRow {
	return { id, documentNumber: `A-${id}`, documentName: `Title ${id}`, fileName: `${id}.pdf`, contentType: 'application/pdf', hasMail: false, ...fields } as RegisterRow;
}

function setup(rows: RegisterRow[], ...answers: FakeAnswer[]) {
	const { sent } = fakeService(...answers);
	const address: RegisterAddress = { url: () => new URL('http://localhost/o1/p1/documents/register'), go: () => {} };
	const notifier = { success: vi.fn(), error: vi.fn() };
	const go = vi.fn();
	const reload = vi.fn();
	const stored = new Map<string, string>();
	const flow: DocumentRegisterFlow = new DocumentRegisterFlow({
		register: () => register,
		scope: () => ({ organisationId: 'o1', projectId: 'p1' }),
		go,
		reload,
		publicBase: () => 'https://service.test/',
		notifier,
		store: (key, value) => stored.set(key, value),
		writeClipboard: async () => {}
	});
	const register = new RegisterState<RegisterRow>(() => ({ data: rows, columns, selectable: true, bulkActions: flow.bulkActions }), address);
	const select = (...ids: string[]) => ids.forEach((id) => register.table.getRow(id).toggleSelected(true));
	return { sent, register, flow, notifier, go, reload, stored, select };
}

afterEach(() => vi.restoreAllMocks());

describe('the register bar', () => {
	it('offers the documents-register actions in their order', () => {
		const { register, select } = setup([doc('1')]);
		select('1');
		expect(register.bulkActions.map((action) => action.label)).toEqual([
			'View Selected ({n})',
			'Bulk Edit',
			'Bulk Supersede',
			'Delete',
			'Mark Obsolete',
			'Public Link',
			'Issue Transmittal',
			'Download as Single PDF',
			'Download as Zip'
		]);
	});

	it('hands the selection to the view page and to mail compose by id', () => {
		const { flow, go } = setup([]);
		flow.viewSelected([doc('a'), doc('b c')]);
		flow.issueTransmittal([doc('a'), doc('b')]);
		expect(go.mock.calls).toEqual([['/o1/p1/documents/view?ids=a,b%20c'], ['/o1/p1/mail/create?documents=a,b']]);
	});
});

describe('delete', () => {
	it('deletes none when one of the selection was mailed, and names the mailed ones', async () => {
		const rows = [doc('1'), doc('2', { hasMail: true, documentNumber: 'STR-9' }), doc('3', { hasMail: 1, documentNumber: null, documentName: 'Site notes' })];
		const { sent, flow, notifier, reload, select } = setup(rows, ok());
		select('1', '2', '3');
		flow.deletion.start();
		await flow.deletion.confirm();
		expect(sent).toEqual([]);
		expect(notifier.error).toHaveBeenCalledWith('Cannot delete 2 documents that have been issued in mail transmittals: STR-9, Site notes');
		expect(reload).not.toHaveBeenCalled();
	});

	it('names one mailed document in the singular', async () => {
		const { flow, notifier, select } = setup([doc('1'), doc('2', { hasMail: true })]);
		select('1', '2');
		flow.deletion.start();
		await flow.deletion.confirm();
		expect(notifier.error).toHaveBeenCalledWith('Cannot delete 1 document that has been issued in mail transmittals: A-2');
	});

	it('after a partly failed delete reloads, so deleted rows leave the list, and keeps the failed one selected', async () => {
		const { sent, flow, register, notifier, reload, select } = setup([doc('1'), doc('2')], ok(), refused());
		select('1', '2');
		flow.deletion.start();
		await flow.deletion.confirm();
		expect(sent.map((request) => `${request.method} ${request.path}`)).toEqual(['DELETE /api/documents/1', 'DELETE /api/documents/2']);
		expect(reload).toHaveBeenCalledOnce();
		expect(notifier.error).toHaveBeenCalledWith('Failed to delete selected documents');
		expect(register.selectedRecords().map((row) => row.id)).toEqual(['2']);
	});

	it('says how many went when all are deleted', async () => {
		const { flow, notifier, reload, register, select } = setup([doc('1'), doc('2')], ok());
		select('1', '2');
		flow.deletion.start();
		expect(flow.deletion.definition.text(flow.deletion.count)).toContain('permanently delete 2 documents from the register');
		await flow.deletion.confirm();
		expect(notifier.success).toHaveBeenCalledWith('Successfully deleted 2 documents from register');
		expect(reload).toHaveBeenCalledOnce();
		expect(register.selectedRecords()).toEqual([]);
	});
});

describe('download as one PDF', () => {
	it('sends nothing when a selected file is not a PDF, and counts those', async () => {
		const rows = [doc('1'), doc('2', { fileName: 'spec.docx', contentType: 'application/msword' }), doc('3', { fileName: 'photo.JPG', contentType: 'image/jpeg' })];
		const { sent, flow, notifier } = setup(rows, ok());
		await flow.combine(rows);
		expect(sent).toEqual([]);
		expect(notifier.error).toHaveBeenCalledWith('Cannot combine files: 2 file(s) are not PDFs');
	});

	it('counts a PDF by its name when the type is missing, and asks for the combined file', async () => {
		const rows = [doc('1', { contentType: null, fileName: 'plan.PDF' }), doc('2')];
		const { sent, flow, notifier } = setup(rows, { status: 200, body: {} });
		await flow.combine(rows);
		expect(sent).toEqual([{ method: 'POST', path: '/api/documents/combinepdfs', body: { documentIds: ['1', '2'] } }]);
		expect(notifier.error).not.toHaveBeenCalledWith(expect.stringContaining('Cannot combine'));
	});

	it('shows its own failure when the service refuses', async () => {
		const { flow, notifier } = setup([], refused(400, 'One of the files is not a PDF'));
		await flow.combine([doc('1')]);
		expect(notifier.error).toHaveBeenCalledWith('Failed to combine PDFs');
	});
});

describe('mark obsolete', () => {
	it('shows the service message, clears the selection and reloads', async () => {
		const { sent, flow, notifier, reload, register, select } = setup([doc('1'), doc('2')], ok({ message: '2 documents marked obsolete' }));
		select('1', '2');
		flow.obsoleting.show(register.selectedRecords());
		await flow.confirmObsolete();
		expect(sent).toEqual([{ method: 'POST', path: '/api/documents/mark-obsolete', body: { documentIds: ['1', '2'] } }]);
		expect(notifier.success).toHaveBeenCalledWith('2 documents marked obsolete');
		expect(register.selectedRecords()).toEqual([]);
		expect(reload).toHaveBeenCalledOnce();
		expect(flow.obsoleting.open).toBe(false);
	});

	it('keeps the dialog and the selection when it fails', async () => {
		const { flow, notifier, reload, register, select } = setup([doc('1')], refused());
		select('1');
		flow.obsoleting.show(register.selectedRecords());
		await flow.confirmObsolete();
		expect(notifier.error).toHaveBeenCalledWith('Failed to mark documents as obsolete');
		expect(flow.obsoleting.open).toBe(true);
		expect(register.selectedRecords()).toHaveLength(1);
		expect(reload).not.toHaveBeenCalled();
	});

	it('from the row menu marks one at once and reloads', async () => {
		const { sent, flow, notifier, reload } = setup([], ok({ message: 'Document marked obsolete' }), refused());
		await flow.markOneObsolete(doc('7'));
		expect(sent[0]?.body).toEqual({ documentIds: ['7'] });
		expect(notifier.success).toHaveBeenCalledWith('Document marked obsolete');
		expect(reload).toHaveBeenCalledOnce();
		await flow.markOneObsolete(doc('8'));
		expect(notifier.error).toHaveBeenCalledWith('Failed to mark document as obsolete');
	});
});

describe('public link', () => {
	it('creates a 30-day link to the chosen documents and shows its address', async () => {
		const { sent, flow, notifier } = setup([], ok({ data: { token: 'tok/1' } }));
		flow.publicLink.show([doc('1'), doc('22345678-aaaa', { documentNumber: null, documentName: null })]);
		expect(flow.publicLink.labels).toEqual(['A-1', 'Document 22345678']);
		expect(flow.publicLink.description).toBe(
			'Create a public link to share 2 documents with others. The link will expire after the selected time period.'
		);
		flow.publicLink.days = 30;
		await flow.publicLink.create();
		expect(sent[0]).toEqual({
			method: 'POST',
			path: '/api/documents/public-link',
			body: { documentIds: ['1', '22345678-aaaa'], expirationDays: 30, projectId: 'p1', organisationId: 'o1' }
		});
		expect(flow.publicLink.link).toBe('https://service.test/public/tok%2F1');
		expect(notifier.success).toHaveBeenCalledWith('Public link created successfully');
		flow.publicLink.setOpen(false);
		expect([flow.publicLink.open, flow.publicLink.days, flow.publicLink.link]).toEqual([false, 7, null]);
	});

	it('shows no link when the service refuses or gives no token', async () => {
		const { flow, notifier } = setup([], refused(), ok({ data: {} }));
		flow.publicLink.show([doc('1')]);
		await flow.publicLink.create();
		await flow.publicLink.create();
		expect(flow.publicLink.link).toBeNull();
		expect(notifier.error).toHaveBeenCalledTimes(2);
		expect(notifier.error).toHaveBeenCalledWith('Failed to create public link');
	});
});

describe('bulk edit hand-over', () => {
	it('stores each row merged with its details (a failed fetch keeps the row) and opens the upload page in edit mode', async () => {
		const rows = [doc('1', { size: 10 }), doc('2', { fileName: 'two.pdf', size: 20 })];
		const { flow, go, stored } = setup(
			rows,
			ok({ data: { id: '1', title: 'From details', notes: 'n1', fileName: '', contentType: 'application/pdf', contentLength: 99 } }),
			refused()
		);
		await flow.bulkEdit(rows);
		const entries = JSON.parse(stored.get(BULK_EDIT_STORAGE_KEY) ?? '[]') as Record<string, unknown>[];
		expect(entries[0]).toMatchObject({ id: '1', title: 'From details', notes: 'n1', fileName: '1.pdf', contentLength: 99, contentType: 'application/pdf' });
		expect(entries[1]).toMatchObject({ id: '2', fileName: 'two.pdf', contentLength: 20, contentType: 'application/pdf' });
		expect(go).toHaveBeenCalledWith('/o1/p1/documents/upload?mode=edit');
	});

	it('stays when the hand-over cannot be kept', async () => {
		const { flow, go, notifier } = setup([], ok({ data: {} }));
		const failing = new DocumentRegisterFlow({
			register: () => {
				throw new Error('unused');
			},
			scope: () => ({ organisationId: 'o1', projectId: 'p1' }),
			go,
			reload: () => {},
			publicBase: () => '',
			notifier,
			store: () => {
				throw new Error('quota');
			}
		});
		void flow;
		await failing.bulkEdit([doc('1')]);
		expect(notifier.error).toHaveBeenCalledWith('Failed to prepare documents for editing');
		expect(go).not.toHaveBeenCalled();
	});
});

describe('opening a document', () => {
	it.each([
		['an IFC model opens the view page without asking', doc('m', { fileName: 'model.IFC' }), [], 'view'],
		['a one-page PDF opens the view page', doc('1'), [ok({ data: { pageCount: 1, isPDF: true } })], 'view'],
		['a three-page PDF opens the preview', doc('3'), [ok({ data: { pageCount: 3, isPDF: true } })], 'preview'],
		['a one-page image opens the preview', doc('i', { fileName: 'a.png' }), [ok({ data: { pageCount: 1, isPDF: false } })], 'preview'],
		['a failed page count opens the preview', doc('f'), [refused()], 'preview']
	] as const)('%s', async (_, row, answers, expected) => {
		const { flow, go } = setup([], ...answers);
		await flow.open(row);
		if (expected === 'view') expect(go).toHaveBeenCalledWith(`/o1/p1/documents/view?ids=${row.id}`);
		else expect([go.mock.calls.length, flow.previewing?.id]).toEqual([0, row.id]);
	});
});

describe('the list search', () => {
	const rows = [
		doc('1', { documentName: 'Ground floor plan', status: 'Approved', author: { name: 'Ana Ruiz', email: 'ana@site.test', organisationUserId: null }, organisation: 'Harbour Build' }),
		doc('2', { documentNumber: 'STR-010', documentName: 'Footings', status: 'For Review', author: { name: 'Sam Okafor', email: 'sam@site.test', organisationUserId: null }, organisation: 'Northline' })
	];

	it.each([
		['the title', 'FLOOR', ['1']],
		['the number', 'str-0', ['2']],
		['the status', 'review', ['2']],
		['the author name', 'okafor', ['2']],
		['the organisation', 'harbour', ['1']],
		['not the e-mail', 'site.test', []]
	])('matches %s', (_, text, expected) => {
		const address: RegisterAddress = { url: () => new URL('http://localhost/o1/p1/documents/register'), go: () => {} };
		const columns = documentColumns({ open() {}, person() {}, organisation() {}, documentHref: (id) => id, menu: () => ({ download() {}, preview() {}, edit() {}, properties() {}, markObsolete() {} }) });
		const register = new RegisterState<RegisterRow>(() => ({ data: rows, columns, searchColumn: DOCUMENT_REGISTER.searchColumn }), address);
		register.setSearch(text);
		expect(register.table.getRowModel().rows.map((row) => row.original.id)).toEqual(expected);
		register.dispose();
	});
});
