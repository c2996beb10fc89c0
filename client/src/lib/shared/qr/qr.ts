/**
 * The pieces of the QR dialog that are not drawing: the image settings, the printable page and the
 * one-page PDF layout. The PDF layout is written against the few calls it needs, so it can be
 * followed without a PDF writer.
 */
import QRCode from 'qrcode';

/** What every shared QR image looks like: 300 px wide, a two-module quiet zone, black on white. */
export const QR_IMAGE_OPTIONS = {
	width: 300,
	margin: 2,
	color: { dark: '#000000', light: '#ffffff' }
} as const;

/** The link drawn as a PNG data URL. */
export function qrImage(url: string): Promise<string> {
	return QRCode.toDataURL(url, { ...QR_IMAGE_OPTIONS, type: 'image/png' });
}

const HTML_ESCAPES: Record<string, string> = {
	'&': '&amp;',
	'<': '&lt;',
	'>': '&gt;',
	'"': '&quot;',
	"'": '&#39;'
};

export function escapeHtml(text: string): string {
	return text.replace(/[&<>"']/g, (character) => HTML_ESCAPES[character] ?? character);
}

export interface QrSheet {
	url: string;
	title: string;
	label?: string;
	sublabel?: string;
	/** The QR image as a data URL. */
	image: string;
}

/** The heading of the printed page and of the PDF: the label, else the title. */
export function sheetHeading(sheet: Pick<QrSheet, 'label' | 'title'>): string {
	return sheet.label?.trim() ? sheet.label : sheet.title;
}

/** Only images this dialog drew may go into the printed page. */
function isPngDataUrl(image: string): boolean {
	return /^data:image\/png;base64,[A-Za-z0-9+/=]+$/.test(image);
}

/** The printable page: label, sub-label, image and link, centred, printing once it has loaded. */
export function printPage(sheet: QrSheet): string {
	const heading = sheetHeading(sheet);
	const image = isPngDataUrl(sheet.image) ? sheet.image : '';
	const sublabel = sheet.sublabel ? `<div class="sublabel">${escapeHtml(sheet.sublabel)}</div>` : '';
	const label = sheet.label ? `<div class="label">${escapeHtml(sheet.label)}</div>` : '';
	return `<!doctype html>
<html><head><meta charset="utf-8"><title>QR Code - ${escapeHtml(heading)}</title>
<style>
body { margin: 0; padding: 40px 20px; font-family: system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; text-align: center; }
.label { font-size: 24px; font-weight: 600; margin-bottom: 8px; }
.sublabel { font-size: 14px; color: #666; margin-bottom: 24px; }
img { width: 300px; height: 300px; display: block; margin: 0 auto; }
.link { font-size: 11px; color: #999; word-break: break-all; margin-top: 16px; }
@media print { body { padding: 60px 20px; } }
</style></head>
<body>${label}${sublabel}<img src="${image}" alt="${escapeHtml(sheet.title)} QR Code"><div class="link">${escapeHtml(sheet.url)}</div></body></html>`;
}

/** The calls the PDF layout makes; a jsPDF document has them all. */
export interface PdfPage {
	setFont(family: string, style: string): unknown;
	setFontSize(size: number): unknown;
	setTextColor(grey: number): unknown;
	splitTextToSize(text: string, width: number): string[];
	text(lines: string[] | string, x: number, y: number, options: { align: 'center' }): unknown;
	addImage(image: string, format: string, x: number, y: number, width: number, height: number): unknown;
}

const PAGE_CENTRE = 105;
const TEXT_WIDTH = 170;

/** One A4 portrait page in millimetres: heading, sub-label, the code 150 mm square, "Scan to access", the link. */
export function drawQrPage(page: PdfPage, sheet: QrSheet): void {
	let y = 30;
	const centred = (text: string, lineStep: number, after: number) => {
		const lines = page.splitTextToSize(text, TEXT_WIDTH);
		page.text(lines, PAGE_CENTRE, y, { align: 'center' });
		y += lines.length * lineStep + after;
	};

	page.setFont('helvetica', 'bold');
	page.setFontSize(22);
	page.setTextColor(0);
	centred(sheetHeading(sheet), 9, 4);

	if (sheet.sublabel) {
		page.setFont('helvetica', 'normal');
		page.setFontSize(12);
		page.setTextColor(100);
		centred(sheet.sublabel, 6, 6);
	}

	page.addImage(sheet.image, 'PNG', 30, y, 150, 150);
	y += 158;

	page.setFont('helvetica', 'normal');
	page.setFontSize(11);
	page.setTextColor(80);
	centred('Scan to access', 0, 8);

	page.setFontSize(9);
	page.setTextColor(150);
	centred(sheet.url, 0, 0);
}
