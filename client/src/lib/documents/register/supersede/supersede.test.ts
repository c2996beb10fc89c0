import { describe, expect, it, vi } from 'vitest';
import type { ServiceResult } from '$lib/core/service';
import type { DocumentRecord } from '../edit/edit-service';
import { SupersedeFlow } from './supersede.svelte';
import {
	acceptedForSupersede,
	assignInOrder,
	assignmentProblem,
	cardsFor,
	choiceIdByName,
	registerEntry,
	swapFiles,
	withFile,
	type SupersedeCard
} from './supersede-plan';
import type { SupersedeServices } from './supersede-service';

interface TestFile {
	name: string;
}
const file = (name: string): TestFile => ({ name });

const rows = [
	{ id: 'd1', documentNumber: 'A-101', documentName: 'Ground floor', revision: 'B', status: 'For Construction', discipline: 'Architectural' },
	{ id: 'd2', documentNumber: 'S-201', documentName: 'Footings', revision: '3', status: 'for construction', discipline: 'Structural' },
	{ id: 'd3', documentNumber: 'M-301', documentName: 'Ducts', revision: 'P02', status: 'Unknown', discipline: null }
];

const bump = (code: string) => `${code}+`;
const cards = () => cardsFor<TestFile>(rows, bump, '2026-07-01');

describe('the plan', () => {
	it('proposes a revision and today for each selected row, in selection order', () => {
		expect(cards().map((card) => [card.documentId, card.currentRevision, card.newRevision, card.date])).toEqual([
			['d1', 'B', 'B+', '2026-07-01'],
			['d2', '3', '3+', '2026-07-01'],
			['d3', 'P02', 'P02+', '2026-07-01']
		]);
	});

	it('gives dropped files in order to the cards without one and leaves the rest unassigned', () => {
		const [a, b, c, d] = ['a.pdf', 'b.pdf', 'c.pdf', 'd.pdf'].map(file);
		const first = assignInOrder(cards(), [a!, b!, c!, d!]);
		expect(first.cards.map((card) => card.file)).toEqual([a, b, c]);
		expect(first.unassigned).toEqual([d]);

		// A card that already has a file keeps it; the next empty card gets the next file.
		const partly = cards().map((card, index) => (index === 1 ? withFile(card, a!) : card));
		const second = assignInOrder(partly, [b!, c!]);
		expect(second.cards.map((card) => card.file)).toEqual([b, a, c]);
		expect(second.unassigned).toEqual([]);
	});

	it('swaps two files, moves onto an empty card and forgets a stored upload that no longer fits', () => {
		const [a, b] = [file('a.pdf'), file('b.pdf')];
		const start: SupersedeCard<TestFile>[] = cards().map((card, index) =>
			index === 0 ? { ...card, file: a, stored: { file: a, documentId: 'stored-a' } } : index === 1 ? withFile(card, b) : card
		);
		const swapped = swapFiles(start, 0, 1);
		expect(swapped.map((card) => card.file)).toEqual([b, a, null]);
		expect(swapped.map((card) => card.stored)).toEqual([null, null, null]);
		const moved = swapFiles(start, 0, 2);
		expect(moved.map((card) => card.file)).toEqual([null, b, a]);
		expect(swapFiles(start, 0, 0)).toEqual(start);
	});

	it.each([
		[[false, false, false], 'Please assign at least one file to a document'],
		[[true, false, true], 'Please assign files to all 3 documents'],
		[[true, true, true], null]
	])('files %j: %s', (having, expected) => {
		const start = cards().map((card, index) => (having[index] ? withFile(card, file(`${index}.pdf`)) : card));
		expect(assignmentProblem(start)).toBe(expected);
	});

	it.each([
		['drawing.PDF', true],
		['sheet.xlsx', true],
		['photo.jpeg', true],
		['model.dwg', true],
		['notes.txt', false],
		['archive.pdf.zip', false],
		['pdf', false]
	])('%s accepted: %s', (name, expected) => {
		expect(acceptedForSupersede(name)).toBe(expected);
	});

	it('matches choices by name without regard to case or outer spaces', () => {
		const choices = [
			{ id: '1', name: 'For Construction' },
			{ id: '2', name: 'Structural ' }
		];
		expect(choiceIdByName(choices, 'for construction')).toBe('1');
		expect(choiceIdByName(choices, ' structural')).toBe('2');
		expect(choiceIdByName(choices, 'Unknown')).toBe('');
		expect(choiceIdByName(choices, null)).toBe('');
	});

	it("takes type, notes and author organisation from the document's own record", () => {
		const card = { ...cards()[0]!, statusId: 's1', disciplineId: 'x1', newRevision: ' C ' };
		const entry = registerEntry(
			card,
			{ documentNumber: 'A-101', title: 'Ground floor plan', typeId: 't9', notes: 'Issued for tender', authorOrganisationId: 'o7' },
			'stored-1',
			'org-1',
			new Date('2026-07-02T05:00:00Z')
		);
		expect(entry).toMatchObject({
			documentId: 'stored-1',
			documentNumber: 'A-101',
			title: 'Ground floor plan',
			revision: 'C',
			typeId: 't9',
			statusId: 's1',
			disciplineId: 'x1',
			authorOrganisationId: 'o7',
			notes: 'Issued for tender',
			registered: 1,
			organisationId: 'org-1'
		});
		expect(new Date(entry.revisionDate).getTime()).not.toBeNaN();
		// Without a chosen date the revision is dated now.
		const undated = registerEntry({ ...card, date: '' }, {}, 'stored-1', 'org-1', new Date('2026-07-02T05:00:00Z'));
		expect(undated.revisionDate).toBe('2026-07-02T05:00:00.000Z');
		expect(undated).toMatchObject({ typeId: '', notes: '', authorOrganisationId: '' });
	});
});

// A fake service side: records what was stored and registered; `failRegister` / `failUpload`
// name files whose step fails (once each, unless `always`).
function fakeServices(options: { failRegister?: string[]; failUpload?: string[]; failRecord?: string[] } = {}) {
	const failRegister = new Set(options.failRegister ?? []);
	const failUpload = new Set(options.failUpload ?? []);
	const failRecord = new Set(options.failRecord ?? []);
	const uploads: string[] = [];
	const registered: Record<string, unknown>[] = [];
	const ok = <T>(value: T): ServiceResult<T> => ({ ok: true, status: 200, value });
	const refused = (error: string): ServiceResult<never> => ({
		ok: false,
		status: 500,
		cause: 'status',
		error,
		fieldErrors: {},
		answer: null
	});
	const records: Record<string, Partial<DocumentRecord>> = {
		d1: { typeId: 't-drawing', notes: 'Level 1 set-out', authorOrganisationId: 'org-arch' },
		d2: { typeId: 't-drawing', notes: 'Footing schedule', authorOrganisationId: 'org-eng' },
		d3: { typeId: 't-report', notes: '', authorOrganisationId: 'org-mech' }
	};
	const services: SupersedeServices<TestFile> = {
		loadChoices: async () =>
			ok({
				statuses: [{ id: 's-fc', name: 'For Construction' }],
				disciplines: [
					{ id: 'x-arch', name: 'Architectural' },
					{ id: 'x-struct', name: 'Structural' }
				]
			}),
		loadRecord: async (documentId) => {
			if (failRecord.delete(documentId)) return refused('no');
			return ok({ id: documentId, ...records[documentId] } as DocumentRecord);
		},
		upload: async (f, onProgress) => {
			onProgress({ progress: 100 });
			if (failUpload.delete(f.name)) throw new Error('Storage limit reached');
			uploads.push(f.name);
			return `stored-${f.name}-${uploads.length}`;
		},
		register: async (entry) => {
			if (failRegister.delete(String(entry.documentId).split('-')[1]!)) return refused('no');
			registered.push(entry);
			return ok({});
		}
	};
	return { services, uploads, registered };
}

function flowWith(services: SupersedeServices<TestFile>) {
	const notify = { success: vi.fn(), error: vi.fn() };
	const onChanged = vi.fn();
	const onFinished = vi.fn();
	const flow = new SupersedeFlow<TestFile>({
		organisationId: 'org-1',
		services,
		nameOf: (f) => f.name,
		proposeRevision: bump,
		today: () => '2026-07-01',
		notify,
		onChanged,
		onFinished
	});
	return { flow, notify, onChanged, onFinished };
}

describe('the supersede run', () => {
	it('preselects status and discipline from the rows and creates every revision with its own record', async () => {
		const fake = fakeServices();
		const { flow, notify, onChanged, onFinished } = flowWith(fake.services);
		await flow.start(rows);
		expect(flow.cards.map((card) => [card.statusId, card.disciplineId])).toEqual([
			['s-fc', 'x-arch'],
			['s-fc', 'x-struct'],
			['', '']
		]);
		flow.addFiles([file('a.pdf'), file('b.pdf'), file('c.pdf')]);
		expect(await flow.supersede()).toBe(true);
		expect(fake.uploads).toEqual(['a.pdf', 'b.pdf', 'c.pdf']);
		expect(fake.registered.map((entry) => [entry.documentNumber, entry.revision, entry.notes, entry.typeId])).toEqual([
			['A-101', 'B+', 'Level 1 set-out', 't-drawing'],
			['S-201', '3+', 'Footing schedule', 't-drawing'],
			['M-301', 'P02+', '', 't-report']
		]);
		expect(flow.cards).toEqual([]);
		expect(notify.success).toHaveBeenCalledWith('Successfully superseded 3 document(s)');
		expect(onFinished).toHaveBeenCalledWith(3);
		expect(onChanged).not.toHaveBeenCalled();
	});

	it('sends nothing while a card has no file', async () => {
		const fake = fakeServices();
		const { flow, notify } = flowWith(fake.services);
		await flow.start(rows);
		flow.addFiles([file('a.pdf')]);
		expect(await flow.supersede()).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Please assign files to all 3 documents');
		expect(fake.uploads).toEqual([]);
	});

	it.each([
		['registration', { failRegister: ['b.pdf'] }, 'Failed to register b.pdf', ['a.pdf', 'b.pdf', 'c.pdf']],
		['upload', { failUpload: ['b.pdf'] }, 'Failed to upload b.pdf', ['a.pdf', 'b.pdf', 'c.pdf']],
		['record', { failRecord: ['d2'] }, 'Failed to load document details for S-201', ['a.pdf', 'b.pdf', 'c.pdf']]
	])(
		'after a failed %s, pressing again finishes the rest without making any revision twice',
		async (_step, failures, message, uploadedOnce) => {
			const fake = fakeServices(failures);
			const { flow, notify, onChanged } = flowWith(fake.services);
			await flow.start(rows);
			flow.addFiles([file('a.pdf'), file('b.pdf'), file('c.pdf')]);

			expect(await flow.supersede()).toBe(false);
			expect(notify.error).toHaveBeenCalledWith(message);
			// The first is done and gone from the dialog; the register is told to reload.
			expect(flow.cards.map((card) => card.documentId)).toEqual(['d2', 'd3']);
			expect(fake.registered.map((entry) => entry.documentNumber)).toEqual(['A-101']);
			expect(onChanged).toHaveBeenCalledTimes(1);

			expect(await flow.supersede()).toBe(true);
			expect(fake.registered.map((entry) => entry.documentNumber)).toEqual(['A-101', 'S-201', 'M-301']);
			// A file stored before its registration failed is not stored a second time.
			expect(fake.uploads).toEqual(uploadedOnce);
			expect(notify.success).toHaveBeenCalledWith('Successfully superseded 2 document(s)');
		}
	);

	it('stores a replaced file anew after a failed registration', async () => {
		const fake = fakeServices({ failRegister: ['a.pdf'] });
		const { flow } = flowWith(fake.services);
		await flow.start(rows.slice(0, 1));
		flow.addFiles([file('a.pdf')]);
		expect(await flow.supersede()).toBe(false);
		flow.setFile(0, file('a2.pdf'));
		expect(await flow.supersede()).toBe(true);
		expect(fake.uploads).toEqual(['a.pdf', 'a2.pdf']);
		expect(fake.registered.map((entry) => entry.documentId)).toEqual(['stored-a2.pdf-2']);
	});

	it('closes at once without files and asks before dropping chosen files', async () => {
		const { flow } = flowWith(fakeServices().services);
		await flow.start(rows);
		expect(flow.requestClose()).toBe(true);
		flow.addFiles([file('a.pdf'), file('b.pdf'), file('c.pdf'), file('d.pdf')]);
		expect(flow.unassigned.map((f) => f.name)).toEqual(['d.pdf']);
		expect(flow.requestClose()).toBe(false);
		expect(flow.askingDiscard).toBe(true);
		flow.clearFiles();
		expect(flow.hasFiles).toBe(false);
	});
});
