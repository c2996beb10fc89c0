/**
 * PDF export: an A4 landscape sheet in millimetres with the title, the date it was made, the
 * row count and a grid table of the same cells as the CSV export, continued over as many pages as
 * it needs. The PDF writer and its table plug-in are loaded only when an export starts.
 */
import { plural } from './bulk';
import { cellText } from './export-csv';
import { saveBlob } from './save-file';

export const PDF_MARGIN = 14;
export const PDF_CELL_LIMIT = 50;

/** A cell as printed: its text, cut to 50 characters plus "..." when longer. */
export function pdfCell(value: unknown): string {
	const text = cellText(value);
	return text.length > PDF_CELL_LIMIT ? `${text.slice(0, PDF_CELL_LIMIT)}...` : text;
}

export interface PdfText {
	text: string;
	x: number;
	y: number;
	size: number;
	/** Grey level 0-255 (0 black). */
	grey: number;
	align: 'left' | 'right';
}

export interface PdfPlan {
	texts: PdfText[];
	startY: number;
	head: string[][];
	body: string[][];
}

/** Where everything goes on the first page. `pageWidth` in millimetres. */
export function pdfPlan(options: {
	title?: string;
	headings: readonly string[];
	rows: readonly (readonly unknown[])[];
	pageWidth: number;
	generated: string;
}): PdfPlan {
	const texts: PdfText[] = [];
	let y = PDF_MARGIN;
	if (options.title) {
		texts.push({ text: options.title, x: PDF_MARGIN, y, size: 16, grey: 0, align: 'left' });
		y += 8;
	}
	const count = options.rows.length;
	texts.push({ text: `Generated ${options.generated}`, x: PDF_MARGIN, y, size: 9, grey: 100, align: 'left' });
	texts.push({ text: `${count} row${plural(count)}`, x: options.pageWidth - PDF_MARGIN, y, size: 9, grey: 100, align: 'right' });
	y += 6;
	return {
		texts,
		startY: y,
		head: [[...options.headings]],
		body: options.rows.map((row) => row.map(pdfCell))
	};
}

/** How far an export has got, from 0 to 1. */
export type PdfProgress = (fraction: number) => void;

export interface PdfExport {
	title?: string;
	headings: readonly string[];
	rows: readonly (readonly unknown[])[];
	/** Without the extension; ".pdf" is added. */
	fileName: string;
	onProgress?: PdfProgress;
	/** Where the finished file goes; a download by default. */
	save?: (blob: Blob, fileName: string) => void | Promise<void>;
}

/** Lets the window draw (the "Exporting…" state, the progress) before the next long step. */
function yieldToWindow(): Promise<void> {
	return new Promise((resolve) => setTimeout(resolve, 0));
}

/** The PDF writer and its table plug-in, loaded on first use and kept by the module loader after. */
export async function loadPdfWriter() {
	const [{ jsPDF }, { autoTable }] = await Promise.all([import('jspdf'), import('jspdf-autotable')]);
	return { jsPDF, autoTable };
}

/** Builds the PDF as bytes. */
export async function buildPdf(options: Omit<PdfExport, 'fileName' | 'save'>): Promise<Blob> {
	const progress = options.onProgress ?? (() => {});
	progress(0);
	const { jsPDF, autoTable } = await loadPdfWriter();
	progress(0.1);
	await yieldToWindow();
	const doc = new jsPDF({ orientation: 'landscape', unit: 'mm', format: 'a4' });
	const plan = pdfPlan({
		title: options.title,
		headings: options.headings,
		rows: options.rows,
		pageWidth: doc.internal.pageSize.getWidth(),
		generated: new Date().toLocaleDateString()
	});
	for (const text of plan.texts) {
		doc.setFontSize(text.size);
		doc.setTextColor(text.grey);
		doc.text(text.text, text.x, text.y, { align: text.align });
	}
	const total = Math.max(plan.body.length, 1);
	let rowsDrawn = 0;
	autoTable(doc, {
		startY: plan.startY,
		margin: PDF_MARGIN,
		theme: 'grid',
		head: plan.head,
		body: plan.body,
		styles: { fontSize: 8, cellPadding: 2 },
		headStyles: { fillColor: [51, 51, 51], textColor: 255, fontStyle: 'bold', fontSize: 8 },
		didDrawCell: (data) => {
			if (data.section === 'body') rowsDrawn = data.row.index + 1;
		},
		didDrawPage: () => progress(0.1 + (0.8 * rowsDrawn) / total)
	});
	await yieldToWindow();
	const blob = doc.output('blob');
	progress(1);
	return blob;
}

/**
 * Builds and saves "{fileName}.pdf". Resolves true when saved; a failure is logged and ends
 * quietly with false.
 */
export async function exportPdf(options: PdfExport): Promise<boolean> {
	try {
		const blob = await buildPdf(options);
		await (options.save ?? saveBlob)(blob, `${options.fileName}.pdf`);
		return true;
	} catch (error) {
		console.warn('[register] PDF export failed:', error);
		return false;
	}
}
