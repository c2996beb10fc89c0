import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildRecordSheet, exportRecordSheet } from './record-sheet-pdf';
import { sectionTable, sheetHeading, type RecordSheet, type SheetSection } from './sheet-layout';
import { orDash, resultText, sanitiseName, sheetFileName, utcDate } from './sheet-text';

describe('sheet text rules', () => {
	it.each([
		['HW/001 A', false, 'HW_001_A'],
		['SWMS-12 v2', true, 'SWMS-12_v2'],
		['SWMS-12', false, 'SWMS_12'],
		['Renée  Ôde', false, 'Ren_e___de']
	])('sanitises %j (hyphen kept: %s)', (text, keepHyphen, expected) => {
		expect(sanitiseName(text, keepHyphen)).toBe(expected);
	});

	it('names the file by the UTC day, so just after local midnight east of UTC it is the day before', () => {
		// 00:30 on 2 March in Sydney (UTC+11) is still 1 March in UTC.
		const justAfterMidnight = new Date('2026-03-01T13:30:00Z');
		expect(utcDate(justAfterMidnight)).toBe('2026-03-01');
		expect(sheetFileName('Permit', sanitiseName('HW/001 A', true), justAfterMidnight)).toBe('Permit_HW_001_A_2026-03-01.pdf');
	});

	it.each([
		['pass', 'Pass'],
		['FAIL', 'Fail'],
		['na', 'N/A'],
		['n/a', 'N/A'],
		[null, '—'],
		['  ', '—'],
		['partial', 'partial']
	])('prints the result %j as %j', (result, expected) => {
		expect(resultText(result)).toBe(expected);
	});

	it.each([
		[null, '—'],
		['', '—'],
		[0, '0'],
		[Number.NaN, '—'],
		[' A ', 'A']
	])('prints the value %j as %j', (value, expected) => {
		expect(orDash(value)).toBe(expected);
	});
});

describe('sheet layout', () => {
	const contents = (section: SheetSection) => sectionTable(section)?.body.map((row) => row.map((cell) => cell.content)) ?? null;

	it('prints empty key-value rows as a dash and leaves out empty "if set" rows', () => {
		const section: SheetSection = {
			kind: 'key-value',
			title: 'Details',
			rows: [
				{ label: 'Number', value: 'D-1' },
				{ label: 'Status', value: '' },
				{ label: 'Zone', value: null, ifSet: true },
				{ label: 'Notes', value: 'kept', ifSet: true }
			]
		};
		expect(contents(section)).toEqual([
			['Number', 'D-1'],
			['Status', '—'],
			['Notes', 'kept']
		]);
		const table = sectionTable(section);
		expect(table?.columnStyles[0]).toEqual({ cellWidth: 45, fontStyle: 'bold' });
		expect(table?.head[0]?.[0]).toMatchObject({ content: 'Details', colSpan: 2, styles: { fillColor: [51, 51, 51], textColor: 255 } });
		expect(sectionTable({ ...section, keyWidth: 55 })?.columnStyles[0]?.cellWidth).toBe(55);
	});

	it('draws no table for a section with nothing in it', () => {
		expect(sectionTable({ kind: 'key-value', title: 'X', rows: [{ label: 'a', value: null, ifSet: true }] })).toBeNull();
		expect(sectionTable({ kind: 'table', title: 'Personnel', headings: ['Name'], rows: [] })).toBeNull();
		expect(sectionTable({ kind: 'checklist', title: 'Pre-start', groups: [{ name: 'Empty', items: [] }] })).toBeNull();
	});

	it('gives a headed table a second heading row and fills short rows with dashes', () => {
		const table = sectionTable({ kind: 'table', title: 'Personnel', headings: ['Name', 'Organisation'], rows: [['Ann'], ['Bo', 'Acme']] });
		expect(table?.head.map((row) => row.map((cell) => cell.content))).toEqual([['Personnel'], ['Name', 'Organisation']]);
		expect(table?.body.map((row) => row.map((cell) => cell.content))).toEqual([
			['Ann', '—'],
			['Bo', 'Acme']
		]);
	});

	it('puts each checklist section name in a full-width grey row and centres a 25 mm result column', () => {
		const table = sectionTable({
			kind: 'checklist',
			title: 'Pre-start',
			groups: [
				{ name: 'Site', items: [{ label: 'Barriers up', result: 'pass' }, { label: 'Signage', result: null }] },
				{ name: 'Plant', items: [{ label: 'Guards', result: 'odd' }] }
			]
		});
		expect(table?.body.map((row) => row.map((cell) => cell.content))).toEqual([
			['Site'],
			['Barriers up', 'Pass'],
			['Signage', '—'],
			['Plant'],
			['Guards', 'odd']
		]);
		expect(table?.body[0]?.[0]).toMatchObject({ colSpan: 2, styles: { fillColor: [230, 230, 230], fontStyle: 'bold' } });
		expect(table?.columnStyles[1]).toEqual({ cellWidth: 25, halign: 'center' });
	});

	it.each([
		['with a sub-title', 'Type A', [14 + 7, 14 + 12 + 4], 14 + 12 + 8 + 10],
		['without one the sub-title advance is not taken', null, [14 + 7], 14 + 12 + 10]
	])('places the heading %s', (_name, subtitle, ys, startY) => {
		const heading = sheetHeading({
			title: 'P-1',
			subtitle,
			subtitleSize: 12,
			advance: { afterTitle: 12, afterSubtitle: 8, beforeSections: 10 },
			sections: []
		});
		expect(heading.texts.map((text) => text.y)).toEqual(ys);
		expect(heading.texts[0]).toMatchObject({ size: 18, bold: true, x: 14 });
		expect(heading.startY).toBe(startY);
	});
});

describe('sheet PDF', () => {
	const sheet: RecordSheet = {
		title: 'DOC-0042 Ground floor plan',
		subtitle: 'Revision C | Approved',
		advance: { afterTitle: 12, afterSubtitle: 8, beforeSections: 10 },
		link: 'https://localhost:8443/1/2/documents/42',
		sections: [
			{ kind: 'key-value', title: 'Document Details', rows: [{ label: 'Discipline', value: 'Structural' }, { label: 'Type', value: null }] },
			{ kind: 'table', title: 'Sign-Ons', headings: ['Worker', 'Signed At'], rows: Array.from({ length: 80 }, (_, i) => [`Worker ${i + 1}`, '01 Jul 2026']) }
		]
	};

	it('reads back with its texts, its dash and a heading repeated on the next page', () => {
		const directory = mkdtempSync(join(tmpdir(), 'sheet-'));
		return buildRecordSheet(sheet).then((bytes) => {
			const file = join(directory, 'sheet.pdf');
			writeFileSync(file, Buffer.from(bytes));
			const text = execFileSync('pdftotext', ['-layout', file, '-']).toString();
			const pages = text.split('\f').filter((page) => page.trim() !== '');
			expect(pages.length).toBeGreaterThan(1);
			expect(pages[0]).toContain('DOC-0042 Ground floor plan');
			expect(pages[0]).toContain('Revision C | Approved');
			expect(pages[0]).toMatch(/Discipline\s+Structural/);
			expect(pages[0]).toMatch(/Type\s+—/);
			expect(pages[1]).toMatch(/Worker\s+Signed At/);
			expect(text).toContain('Worker 80');
			const images = execFileSync('pdfimages', ['-list', file]).toString();
			expect(images).toMatch(/image\s+\d+\s+\d+/);
		});
	});

	it('saves nothing when the sheet cannot be drawn', async () => {
		const saved: string[] = [];
		const broken = { ...sheet, sections: [{ kind: 'table', title: 'Bad', rows: null }] } as unknown as RecordSheet;
		await expect(exportRecordSheet(broken, 'x.pdf', (_blob, name) => void saved.push(name))).rejects.toThrow();
		expect(saved).toEqual([]);
		await exportRecordSheet(sheet, 'ok.pdf', (_blob, name) => void saved.push(name));
		expect(saved).toEqual(['ok.pdf']);
	});
});
