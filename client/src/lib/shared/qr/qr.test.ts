import { describe, expect, it } from 'vitest';
import { drawQrPage, printPage, type PdfPage, type QrSheet } from './qr';

const IMAGE = 'data:image/png;base64,iVBORw0KGgo=';

/** Records where text and the image land; each line is as wide as its characters, 10 per line. */
function recordingPage() {
	const drawn: { what: string; y: number; font: string; lines?: number }[] = [];
	let font = '';
	const page: PdfPage = {
		setFont: (family, style) => (font = `${family} ${style}`),
		setFontSize: (size) => (font = `${font.split(' / ')[0]} / ${size}`),
		setTextColor: () => undefined,
		splitTextToSize: (text) => text.match(/.{1,10}/g) ?? [''],
		text: (lines, x, y) => {
			const list = Array.isArray(lines) ? lines : [lines];
			drawn.push({ what: list.join(''), y, font, lines: list.length });
			expect(x).toBe(105);
		},
		addImage: (_image, _format, x, y, width, height) => {
			drawn.push({ what: `image ${x} ${width}x${height}`, y, font });
		}
	};
	return { page, drawn };
}

describe('the QR PDF page', () => {
	it.each<[string, Partial<QrSheet>, [string, number][]]>([
		[
			'label and sub-label, one line each',
			{ label: 'Tower A', sublabel: 'Scan me' },
			[['Tower A', 30], ['Scan me', 43], ['image 30 150x150', 55], ['Scan to access', 213], ['https://x.test/o-p/', 221]]
		],
		[
			'the heading wraps: 9 mm per line',
			{ label: 'North Tower Stage 2', sublabel: undefined },
			[['North Tower Stage 2', 30], ['image 30 150x150', 52], ['Scan to access', 210], ['https://x.test/o-p/', 218]]
		],
		[
			'no label: the title heads the page; a two-line sub-label takes 6 mm a line',
			{ label: '', sublabel: 'Scan to view it' },
			[['Site QR', 30], ['Scan to view it', 43], ['image 30 150x150', 61], ['Scan to access', 219], ['https://x.test/o-p/', 227]]
		]
	])('%s', (_name, sheet, expected) => {
		const { page, drawn } = recordingPage();
		drawQrPage(page, { url: 'https://x.test/o-p/', title: 'Site QR', image: IMAGE, ...sheet });
		expect(drawn.map((entry) => [entry.what, entry.y])).toEqual(expected);
		expect(drawn[0]?.font).toBe('helvetica bold / 22');
	});
});

describe('the printed page', () => {
	it('escapes the label, sub-label and link, and titles the window by the label', () => {
		const html = printPage({
			url: 'https://x.test/?a=1&b="2"',
			title: 'Title',
			label: `<img src=x onerror=alert(1)>`,
			sublabel: `Tom's & Jerry's`,
			image: IMAGE
		});
		expect(html).not.toContain('<img src=x');
		expect(html).toContain('<title>QR Code - &lt;img src=x onerror=alert(1)&gt;</title>');
		expect(html).toContain('Tom&#39;s &amp; Jerry&#39;s');
		expect(html).toContain('https://x.test/?a=1&amp;b=&quot;2&quot;');
		expect(html).toContain(`src="${IMAGE}"`);
	});

	it('falls back to the title, and never puts a foreign image address into the page', () => {
		const html = printPage({ url: 'u', title: 'Site <QR>', image: 'javascript:alert(1)" onload="x' });
		expect(html).toContain('<title>QR Code - Site &lt;QR&gt;</title>');
		expect(html).toContain('<img src=""');
		expect(html).not.toContain('javascript:');
	});
});
