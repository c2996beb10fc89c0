import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildRecordSheet } from '$lib/shared/record-sheet/record-sheet-pdf';
import { documentEntry, EMPTY_DOCUMENT_PAGE, type DocumentPageData } from './document-page-data';
import { documentSheet } from './document-sheet';

const entry = (id: string, metadata: Record<string, unknown>) =>
	documentEntry.parse({ document: { id, fileName: `${id}.pdf` }, metadata, author: { firstName: 'Ann', lastName: 'Lee' } });

const page = (document: ReturnType<typeof entry>, revisions: ReturnType<typeof entry>[] = []): DocumentPageData => ({
	...EMPTY_DOCUMENT_PAGE,
	document,
	revisions
});

const input = (data: DocumentPageData) => ({
	base: 'https://localhost:8443/',
	organisationId: '7',
	projectId: '8',
	data,
	now: new Date('2026-07-01T23:30:00Z')
});

describe('document record sheet', () => {
	it.each([
		['the number', { documentNumber: 'A/101 B', title: 'Plan' }, 'Document_A_101_B_2026-07-01.pdf', 'A/101 B'],
		['the title without a number', { title: 'Site plan' }, 'Document_Site_plan_2026-07-01.pdf', 'Site plan'],
		['the file name without either', {}, 'Document_d1_pdf_2026-07-01.pdf', 'd1.pdf']
	])('is named and titled by %s', (_name, metadata, fileName, title) => {
		const made = documentSheet(input(page(entry('d1', metadata))));
		expect(made.fileName).toBe(fileName);
		expect(made.sheet.title).toBe(title);
		expect(made.sheet.link).toBe('https://localhost:8443/7/8/documents/d1');
	});

	it('refuses a page without a document', () => {
		expect(() => documentSheet(input(EMPTY_DOCUMENT_PAGE))).toThrow();
	});

	it('reads back as a PDF with its details, dashes and revisions', async () => {
		const current = entry('d2', {
			documentNumber: 'S-200',
			title: 'Slab reinforcement',
			revision: 'C',
			status: 'Approved',
			discipline: 'Structural',
			revisionDate: '2026-06-30',
			registered: 1
		});
		const older = entry('d1', { documentNumber: 'S-200', title: 'Slab reinforcement', revision: 'B', status: 'Superseded' });
		const { sheet } = documentSheet(input(page(current, [current, older])));
		const file = join(mkdtempSync(join(tmpdir(), 'document-sheet-')), 'sheet.pdf');
		writeFileSync(file, Buffer.from(await buildRecordSheet(sheet)));
		const text = execFileSync('pdftotext', ['-layout', file, '-']).toString();
		expect(text).toMatch(/Document Number\s+S-200/);
		expect(text).toMatch(/Discipline\s+Structural/);
		expect(text).toMatch(/Type\s+—/);
		expect(text).toMatch(/Revision Date\s+Jun 30, 2026/);
		expect(text).toMatch(/C\s+Slab reinforcement\s+Approved/);
		expect(text).toMatch(/B\s+Slab reinforcement\s+Superseded/);
		// The current revision is listed once even when the page's revisions include it.
		expect(text.match(/Approved/g)).toHaveLength(2);
	});
});
