import { describe, expect, it, vi } from 'vitest';
import { buildPdf, exportPdf, pdfCell, pdfPlan } from './export-pdf';

describe('PDF layout', () => {
	it('puts the title, the date and the row count above the table', () => {
		const plan = pdfPlan({ title: 'Documents', headings: ['Number'], rows: [['D-1'], ['D-2']], pageWidth: 297, generated: '7/1/2026' });
		expect(plan.texts).toEqual([
			{ text: 'Documents', x: 14, y: 14, size: 16, grey: 0, align: 'left' },
			{ text: 'Generated 7/1/2026', x: 14, y: 22, size: 9, grey: 100, align: 'left' },
			{ text: '2 rows', x: 283, y: 22, size: 9, grey: 100, align: 'right' }
		]);
		expect(plan.startY).toBe(28);
	});

	it('starts at the margin without a title and counts one row', () => {
		const plan = pdfPlan({ headings: ['Number'], rows: [['D-1']], pageWidth: 297, generated: 'today' });
		expect(plan.texts.map((text) => [text.text, text.y])).toEqual([
			['Generated today', 14],
			['1 row', 14]
		]);
		expect(plan.startY).toBe(20);
	});

	it.each<[unknown, string]>([
		['short', 'short'],
		['x'.repeat(50), 'x'.repeat(50)],
		['y'.repeat(51), `${'y'.repeat(50)}...`],
		[1234, '1234'],
		[null, ''],
		[{ name: 'Acme' }, '{"name":"Acme"}']
	])('prints %j as %j', (value, text) => {
		expect(pdfCell(value)).toBe(text);
	});
});

describe('PDF export', () => {
	it('writes a multi-page A4 landscape PDF and reports progress up to the end', async () => {
		const rows = Array.from({ length: 120 }, (_, i) => [`D-${i}`, 'A title that is long enough to wrap onto two lines of the cell '.repeat(2)]);
		const progress: number[] = [];
		const blob = await buildPdf({ title: 'Register', headings: ['Number', 'Title'], rows, onProgress: (p) => progress.push(p) });
		const text = await blob.text();
		expect(text.startsWith('%PDF-')).toBe(true);
		expect(text).toMatch(/\/MediaBox \[0 0 841\.8\d* 595\.2\d*\]/);
		expect((text.match(/\/Type \/Page\b/g) ?? []).length).toBeGreaterThan(1);
		expect(progress[0]).toBe(0);
		expect(progress.at(-1)).toBe(1);
		expect(progress).toEqual([...progress].sort((a, b) => a - b));
	});

	it('saves under the file name and ends quietly when saving fails', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const saved: string[] = [];
		expect(await exportPdf({ headings: ['A'], rows: [['1']], fileName: 'permits', save: (_blob, name) => void saved.push(name) })).toBe(true);
		expect(saved).toEqual(['permits.pdf']);
		const failing = () => {
			throw new Error('disk full');
		};
		expect(await exportPdf({ headings: ['A'], rows: [['1']], fileName: 'permits', save: failing })).toBe(false);
	});
});
