import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { badgedOptions, calendarDay, editSchema, saveBody } from './edit-form';
import { EditSheetFlow } from './edit-sheet.svelte';

afterEach(() => vi.restoreAllMocks());

const record = {
	id: 'doc-1',
	documentId: 'doc-1',
	documentNumber: 'A-101',
	title: 'Ground floor plan',
	typeId: 7,
	revision: 'B',
	revisionDate: '2026-03-04T00:00:00.000Z',
	statusId: 's1',
	disciplineId: null,
	notes: null,
	authorOrganisationId: 'org-a',
	fileName: 'A-101.pdf'
};
const lists = {
	success: true,
	data: {
		documentTypes: [{ id: 7, name: 'Drawing', level: 'organisation' }],
		documentStatuses: [{ id: 's1', name: 'For Construction', level: 'project' }],
		documentDisciplines: [{ id: 'x1', name: 'Architectural' }]
	}
};
const organisations = { success: true, data: [{ id: 'org-a', name: 'Harbourside' }] };

describe('the edit form', () => {
	it('badges organisation entries "Org" and every other entry "Project"', () => {
		expect(
			badgedOptions([
				{ id: '1', name: 'Drawing', level: 'organisation' },
				{ id: '2', name: 'Report', level: 'project' },
				{ id: '3', name: 'Sketch', level: null }
			]).map((option) => option.badge)
		).toEqual(['Org', 'Project', 'Project']);
	});

	it('sends every text, missing ones as "", and the date as null when there is none', () => {
		const values = editSchema.parse({
			typeId: '',
			documentNumber: ' A-1 ',
			title: 'Plan',
			revision: 'C',
			revisionDate: '',
			statusId: 's',
			disciplineId: '',
			authorOrganisationId: '',
			notes: ''
		});
		expect(saveBody('doc-1', values)).toEqual({
			id: 'doc-1',
			documentNumber: 'A-1',
			title: 'Plan',
			typeId: '',
			revision: 'C',
			revisionDate: null,
			statusId: 's',
			disciplineId: '',
			notes: '',
			authorOrganisationId: ''
		});
	});

	it.each([
		['2026-07-01', '2026-07-01'],
		[null, ''],
		['nonsense', '']
	])('calendar day of %s is %j', (value, expected) => {
		expect(calendarDay(value)).toBe(expected);
	});
});

describe('the edit sheet', () => {
	it('loads the record and lists, and saves what was changed', async () => {
		const service = fakeService(
			{ status: 200, body: { success: true, data: record } },
			{ status: 200, body: lists },
			{ status: 200, body: organisations },
			{ status: 200, body: { success: true } }
		);
		const notify = { success: vi.fn(), error: vi.fn() };
		const flow = new EditSheetFlow('org-1', 'p-1', notify);
		await flow.load('doc-1');
		expect(notify.error).not.toHaveBeenCalled();
		expect(flow.form.values).toMatchObject({ typeId: '7', documentNumber: 'A-101', notes: '', disciplineId: '' });
		expect(flow.types).toEqual([{ value: '7', label: 'Drawing', badge: 'Org' }]);
		expect(flow.organisations).toEqual([{ value: 'org-a', label: 'Harbourside' }]);

		flow.form.values.notes = 'Revised stair';
		flow.form.values.revisionDate = '05 Mar 2026';
		expect(await flow.save()).toBe(true);
		const saved = service.sent.at(-1)!;
		expect(saved).toMatchObject({ method: 'POST', path: '/api/documents/register' });
		expect(saved.body).toMatchObject({ id: 'doc-1', notes: 'Revised stair', typeId: '7', disciplineId: '' });
		expect(new Date((saved.body as { revisionDate: string }).revisionDate).getDate()).toBe(5);
		expect(notify.success).toHaveBeenCalledWith('Document updated successfully');
	});

	it('names each list that failed and keeps the input when saving fails', async () => {
		fakeService(
			{ status: 200, body: { success: true, data: record } },
			{ status: 500, body: { success: false } },
			{ status: 500, body: { success: false } },
			{ status: 500, body: { success: false, message: 'database locked' } }
		);
		const notify = { success: vi.fn(), error: vi.fn() };
		const flow = new EditSheetFlow('org-1', 'p-1', notify);
		await flow.load('doc-1');
		expect(notify.error.mock.calls.map(([text]) => text)).toEqual(['Error loading dropdown data', 'Error loading project organisations']);
		flow.form.values.title = 'Changed';
		expect(await flow.save()).toBe(false);
		expect(notify.error).toHaveBeenLastCalledWith('Failed to update document');
		expect(flow.form.values.title).toBe('Changed');
	});
});
