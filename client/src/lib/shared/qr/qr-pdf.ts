/** The QR dialog's one-page PDF; the PDF writer is loaded only when someone asks for the file. */
import { saveBlob } from '$lib/shared/register/engine/save-file';
import { drawQrPage, type QrSheet } from './qr';

export async function saveQrPdf(sheet: QrSheet, fileName: string): Promise<void> {
	const { jsPDF } = await import('jspdf');
	const doc = new jsPDF({ orientation: 'portrait', unit: 'mm', format: 'a4' });
	drawQrPage(doc, sheet);
	saveBlob(doc.output('blob'), fileName);
}
