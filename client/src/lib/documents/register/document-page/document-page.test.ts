import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import {
	documentEntry,
	documentTitle,
	firstTab,
	loadDocumentPage,
	pageStatusTones,
	requestedPage,
	revisionMoment,
	submittalStatusText
} from './document-page-data';
import { handOverRevision, revisionHandOver, selectedFileText, takeRevisionHandOver } from './revision-handover';

afterEach(() => vi.restoreAllMocks());

const entry = (metadata: Record<string, unknown>, document: Record<string, unknown> = {}) =>
	documentEntry.parse({ document: { id: 'd1', fileName: 'A-101.pdf', ...document }, metadata });

describe('document page rules', () => {
	it.each([
		[{ registered: 0 }, 'edit'],
		[{ registered: 1 }, 'preview'],
		[{}, 'preview']
	])('%j opens on %s', (metadata, tab) => {
		expect(firstTab(entry(metadata))).toBe(tab);
	});

	it.each([
		[null, 1],
		['3', 3],
		['0', 1],
		['-2', 1],
		['2.5', 1],
		['abc', 1]
	])('page %j → %i', (value, page) => {
		expect(requestedPage(value)).toBe(page);
	});

	it('names the document by its title, else its file name', () => {
		expect(documentTitle(entry({ title: 'Ground floor' }))).toBe('Ground floor');
		expect(documentTitle(entry({ title: '' }))).toBe('A-101.pdf');
	});

	it('dates a revision by its revision date, else its creation, as "MMM d, h:mm AM/PM"', () => {
		const local = (y: number, m: number, d: number, h: number) => new Date(y, m - 1, d, h, 5).toISOString();
		expect(revisionMoment(entry({ revisionDate: local(2026, 7, 1, 15), dateCreated: local(2026, 1, 2, 9) }))).toBe('Jul 1, 3:05 PM');
		expect(revisionMoment(entry({ revisionDate: null, dateCreated: local(2026, 1, 2, 9) }))).toBe('Jan 2, 9:05 AM');
		expect(revisionMoment(entry({}))).toBe('');
	});

	it('shows submittal statuses with spaces', () => {
		expect(submittalStatusText('revise_and_resubmit')).toBe('revise and resubmit');
	});

	it.each([
		['with', { success: true }],
		['without', {}]
	])('reads the page data answered %s success, and gives empty data when the service refuses', async (_with, success) => {
		fakeService({
			status: 200,
			body: {
				...success,
				document: { document: { id: 7, fileName: 'a.pdf' }, metadata: { documentNumber: 'A-1', registered: 1 } },
				revisions: [{ document: { id: 7 }, metadata: { revision: 'B' }, hasMail: true }],
				mailReferences: null,
				canViewSubmittals: true
			}
		});
		const loaded = await loadDocumentPage('o', 'p', '7');
		expect(loaded.document?.document.id).toBe('7');
		expect(loaded.revisions.map((revision) => revision.metadata.revision)).toEqual(['B']);
		expect(loaded.mailReferences).toEqual([]);
		expect(loaded.canViewSubmittals).toBe(true);

		fakeService({ status: 200, body: { success: false, document: { document: { id: 7 } } } });
		expect((await loadDocumentPage('o', 'p', '7')).document).toBeNull();
		fakeService({ status: 500, body: { success: false } });
		const failed = await loadDocumentPage('o', 'p', '7');
		expect(failed).toMatchObject({ document: null, revisions: [], canViewSubmittals: false });
	});
});

describe('upload new revision hand-over', () => {
	it('hands over the file with the current metadata once', () => {
		const file = new File([new Uint8Array(1_572_864)], 'A-101 rev C.pdf');
		const current = documentEntry.parse({
			document: { id: 'd1' },
			metadata: { documentNumber: 'A-101', title: 'Plan', revision: 'B', type: 'Drawing', notes: 'n' },
			authorOrganisation: { id: 'o1', name: 'Harbourside' }
		});
		handOverRevision(revisionHandOver(current, file));
		expect(takeRevisionHandOver()).toMatchObject({
			file,
			documentNumber: 'A-101',
			revision: 'B',
			type: 'Drawing',
			notes: 'n',
			authorOrganisationId: 'o1'
		});
		expect(takeRevisionHandOver()).toBeNull();
		expect(selectedFileText(file)).toBe('Selected: A-101 rev C.pdf (1.50 MB)');
	});
});

describe('status badges on the document page', () => {
	it('take each status its own style, and "default" without one', () => {
		const tones = pageStatusTones([
			entry({ status: 'Approved', documentStatusStyle: 'success' }),
			entry({ status: 'For Review', documentStatusStyle: 'warning' }),
			entry({ status: 'For Information' }),
			null
		]);
		expect(tones).toEqual({ approved: 'success', 'for review': 'warning', 'for information': 'info' });
	});
});
