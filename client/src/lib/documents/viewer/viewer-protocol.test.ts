import { describe, expect, it } from 'vitest';
import { parseInnerMessage, parseOuterMessage } from './viewer-protocol';

const viewport = {
	scale: 1.5,
	scrollLeft: 10,
	scrollTop: 20,
	pageWidth: 800,
	pageHeight: 600,
	pageLeft: 5,
	pageTop: -12,
	currentPage: 2,
	numPages: 3
};

describe('parseInnerMessage', () => {
	it.each([
		[{ type: 'pdfjs:ready' }, { type: 'pdfjs:ready' }],
		[{ type: 'pdfjs:clicked', extra: 1 }, { type: 'pdfjs:clicked' }],
		[{ type: 'pdfjs:error' }, { type: 'pdfjs:error', message: '' }],
		[{ type: 'pdfjs:load-failed', message: 'Invalid PDF structure.' }, { type: 'pdfjs:load-failed', message: 'Invalid PDF structure.' }],
		[{ type: 'pdfjs:document-loaded', numPages: 12 }, { type: 'pdfjs:document-loaded', numPages: 12 }],
		[{ type: 'pdfjs:page-change', page: 3 }, { type: 'pdfjs:page-change', page: 3 }],
		[
			{ type: 'pdfjs:page-rendered', pageNumber: 1, cssTransform: 'yes', timestamp: 12.5 },
			{ type: 'pdfjs:page-rendered', pageNumber: 1, cssTransform: false, timestamp: 12.5 }
		],
		[{ type: 'pdfjs:viewport-change', ...viewport }, { type: 'pdfjs:viewport-change', ...viewport }],
		[
			{ type: 'pdfjs:text-content', pageNumber: 1, textItems: [{ text: 'A-101', x: 1, y: 2, width: 30, height: 12, fontSize: 10, extra: true }] },
			{ type: 'pdfjs:text-content', pageNumber: 1, textItems: [{ text: 'A-101', x: 1, y: 2, width: 30, height: 12, fontSize: 10 }] }
		]
	])('accepts %j', (data, expected) => {
		expect(parseInnerMessage(data)).toEqual(expected);
	});

	it('accepts printed pages as PNG images', () => {
		const page = new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });
		expect(parseInnerMessage({ type: 'pdfjs:print-pages', pages: [page] })).toEqual({ type: 'pdfjs:print-pages', pages: [page] });
	});

	it.each([
		['not an object', 'pdfjs:ready'],
		['null', null],
		['an array', [{ type: 'pdfjs:ready' }]],
		['an unknown type', { type: 'pdfjs:open-url', url: 'https://example.com' }],
		['an outer message', { type: 'set-page', page: 2 }],
		['pages as text', { type: 'pdfjs:document-loaded', numPages: '3' }],
		['page zero', { type: 'pdfjs:page-change', page: 0 }],
		['a fractional page', { type: 'pdfjs:page-change', page: 1.5 }],
		['a viewport without its page box', { type: 'pdfjs:viewport-change', ...viewport, pageLeft: undefined }],
		['a viewport with an infinite scroll', { type: 'pdfjs:viewport-change', ...viewport, scrollTop: Infinity }],
		['a viewport with scale zero', { type: 'pdfjs:viewport-change', ...viewport, scale: 0 }],
		['text items that are not a list', { type: 'pdfjs:text-content', pageNumber: 1, textItems: 'A-101' }],
		['a text item without a width', { type: 'pdfjs:text-content', pageNumber: 1, textItems: [{ text: 'x', x: 0, y: 0, height: 1, fontSize: 1 }] }],
		['a rendered page without a time', { type: 'pdfjs:page-rendered', pageNumber: 1 }],
		['print pages that are not images', { type: 'pdfjs:print-pages', pages: [new Blob(['<script>'], { type: 'text/html' })] }],
		['print pages that are not a list', { type: 'pdfjs:print-pages', pages: 'x' }]
	])('refuses %s', (_name, data) => {
		expect(parseInnerMessage(data)).toBeNull();
	});
});

describe('parseOuterMessage', () => {
	const bytes = new ArrayBuffer(8);

	it.each([
		[{ type: 'load-document', data: bytes }, { type: 'load-document', data: bytes }],
		[{ type: 'set-zoom', scale: 'auto' }, { type: 'set-zoom', scale: 'auto' }],
		[{ type: 'set-zoom', scale: 2 }, { type: 'set-zoom', scale: 2 }],
		[{ type: 'set-zoom', scale: 2, anchorX: 10, anchorY: 20 }, { type: 'set-zoom', scale: 2, anchorX: 10, anchorY: 20 }],
		[{ type: 'zoom-in' }, { type: 'zoom-in' }],
		[{ type: 'set-page', page: 4 }, { type: 'set-page', page: 4 }],
		[{ type: 'scroll-to', left: 0, top: 300 }, { type: 'scroll-to', left: 0, top: 300 }],
		[{ type: 'get-text-content', pageNumber: 2 }, { type: 'get-text-content', pageNumber: 2 }],
		[{ type: 'set-overlay-mode', enabled: true }, { type: 'set-overlay-mode', enabled: true }],
		[{ type: 'sync-viewport', scale: 1, scrollLeft: 5, scrollTop: 6 }, { type: 'sync-viewport', scale: 1, scrollLeft: 5, scrollTop: 6 }],
		[{ type: 'apply-tint-filter', color: '#FF8800' }, { type: 'apply-tint-filter', color: '#FF8800' }],
		[{ type: 'print' }, { type: 'print' }]
	])('accepts %j', (data, expected) => {
		expect(parseOuterMessage(data)).toEqual(expected);
	});

	it.each([
		['a document by address', { type: 'load-document', url: 'https://example.com/a.pdf' }],
		['document bytes as a typed array', { type: 'load-document', data: new Uint8Array(4) }],
		['a zoom word other than auto', { type: 'set-zoom', scale: 'page-width' }],
		['a negative zoom', { type: 'set-zoom', scale: -1 }],
		['half an anchor', { type: 'set-zoom', scale: 2, anchorX: 10 }],
		['a page as text', { type: 'set-page', page: '2' }],
		['overlay mode as text', { type: 'set-overlay-mode', enabled: 'true' }],
		['a colour that is no colour', { type: 'update-tint-filter', color: 'red; background:url(x)' }],
		['a sync without scroll', { type: 'sync-viewport', scale: 1 }],
		['an inner message', { type: 'pdfjs:ready' }],
		['an unknown type', { type: 'eval', code: '1' }]
	])('refuses %s', (_name, data) => {
		expect(parseOuterMessage(data)).toBeNull();
	});
});
