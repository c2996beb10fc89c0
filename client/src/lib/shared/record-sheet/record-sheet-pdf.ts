/**
 * Draws a record sheet as a PDF and saves it. The PDF writer, its table plug-in and the QR
 * writer load on first use. The file is saved only once the whole sheet is drawn, so a failure
 * never leaves part of a file behind.
 */
import QRCode from 'qrcode';
import { loadPdfWriter } from '$lib/shared/register/engine/export-pdf';
import { saveBlob } from '$lib/shared/register/engine/save-file';
import {
	MARGIN,
	nextTableY,
	QR_SIZE,
	QR_X,
	SHEET_QR_OPTIONS,
	sectionTable,
	sheetHeading,
	type RecordSheet
} from './sheet-layout';

/** The record's link as a small PNG, or null when it cannot be made (the sheet is drawn without it). */
export async function sheetQrImage(link: string | null | undefined): Promise<string | null> {
	if (!link) return null;
	try {
		return await QRCode.toDataURL(link, { ...SHEET_QR_OPTIONS, type: 'image/png' });
	} catch (error) {
		console.warn('[record-sheet] could not draw the QR code:', error);
		return null;
	}
}

/** The sheet as PDF bytes. */
export async function buildRecordSheet(sheet: RecordSheet): Promise<ArrayBuffer> {
	const [{ jsPDF, autoTable }, qr] = await Promise.all([loadPdfWriter(), sheetQrImage(sheet.link)]);
	const doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4' });
	if (qr) doc.addImage(qr, 'PNG', QR_X, MARGIN, QR_SIZE, QR_SIZE);

	const heading = sheetHeading(sheet);
	for (const text of heading.texts) {
		doc.setFont('helvetica', text.bold ? 'bold' : 'normal');
		doc.setFontSize(text.size);
		doc.setTextColor(text.grey);
		// The title keeps clear of the QR code.
		const width = QR_X - MARGIN - 4;
		doc.text(doc.splitTextToSize(text.text, width)[0] ?? '', text.x, text.y);
	}
	doc.setTextColor(0);
	doc.setFont('helvetica', 'normal');

	let y = heading.startY;
	for (const section of sheet.sections) {
		const table = sectionTable(section);
		if (!table) continue;
		autoTable(doc, {
			startY: y,
			margin: { left: MARGIN, right: MARGIN, top: MARGIN },
			theme: 'grid',
			showHead: 'everyPage',
			head: table.head,
			body: table.body,
			styles: { fontSize: table.fontSize, cellPadding: table.cellPadding, lineColor: [200, 200, 200], lineWidth: 0.1 },
			columnStyles: table.columnStyles
		});
		const finalY = (doc as unknown as { lastAutoTable?: { finalY?: number } }).lastAutoTable?.finalY ?? y;
		y = nextTableY(finalY);
	}
	return doc.output('arraybuffer');
}

/** Draws the sheet and saves it as `fileName`; throws when it cannot be made (nothing is saved then). */
export async function exportRecordSheet(
	sheet: RecordSheet,
	fileName: string,
	save: (blob: Blob, fileName: string) => void | Promise<void> = saveBlob
): Promise<void> {
	const bytes = await buildRecordSheet(sheet);
	await save(new Blob([bytes], { type: 'application/pdf' }), fileName);
}
