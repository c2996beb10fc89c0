/**
 * Messages between the outer document viewer and the page viewer running in its sandboxed inner
 * frame (`/pdfjs/web/viewer.html`). Both sides parse what they receive with the functions below:
 * a message of an unknown type, or with a missing or mistyped field, gives null and is ignored.
 */

/** Where the current page sits and how it is shown; sent on load, zoom and scroll. */
export interface ViewerViewport {
	scale: number;
	scrollLeft: number;
	scrollTop: number;
	/** CSS pixels of the current page at this scale. */
	pageWidth: number;
	pageHeight: number;
	/** CSS pixels of the current page's top-left corner inside the frame's box. */
	pageLeft: number;
	pageTop: number;
	currentPage: number;
	numPages: number;
}

/** One run of page text in displayed pixels, relative to the page's top-left corner. */
export interface PageTextItem {
	text: string;
	x: number;
	y: number;
	width: number;
	height: number;
	fontSize: number;
}

/** Inner frame → outer viewer. */
export type InnerMessage =
	| { type: 'pdfjs:ready' }
	| { type: 'pdfjs:error'; message: string }
	| { type: 'pdfjs:document-loaded'; numPages: number }
	| { type: 'pdfjs:load-failed'; message: string }
	| { type: 'pdfjs:page-change'; page: number }
	| { type: 'pdfjs:page-rendered'; pageNumber: number; cssTransform: boolean; timestamp: number }
	| ({ type: 'pdfjs:viewport-change' } & ViewerViewport)
	| { type: 'pdfjs:clicked' }
	| { type: 'pdfjs:text-content'; pageNumber: number; textItems: PageTextItem[] }
	/**
	 * The answer to "print": every page drawn as an image. The frame may not print by itself (a
	 * sandboxed frame without modal rights cannot open the print dialog), so the outer page does.
	 */
	| { type: 'pdfjs:print-pages'; pages: Blob[] };

/** A zoom level: a scale factor (1 = 100 %) or "auto" (whole page fits the frame). */
export type ZoomScale = number | 'auto';

/** Outer viewer → inner frame. */
export type OuterMessage =
	| { type: 'load-document'; data: ArrayBuffer }
	/**
	 * `anchorX`/`anchorY` (frame CSS pixels) is the point kept fixed while zooming; without it the
	 * centre of the visible area is kept.
	 */
	| { type: 'set-zoom'; scale: ZoomScale; anchorX?: number; anchorY?: number }
	| { type: 'zoom-in' }
	| { type: 'zoom-out' }
	| { type: 'set-page'; page: number }
	| { type: 'scroll-to'; left: number; top: number }
	| { type: 'get-text-content'; pageNumber: number }
	| { type: 'set-overlay-mode'; enabled: boolean }
	| { type: 'sync-viewport'; scale: number; scrollLeft: number; scrollTop: number }
	| { type: 'hide-toolbar' }
	| { type: 'apply-tint-filter'; color: string }
	| { type: 'update-tint-filter'; color: string }
	| { type: 'print' };

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields =>
	typeof value === 'object' && value !== null && !Array.isArray(value);
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isPageNumber = (value: unknown): value is number =>
	isNumber(value) && Number.isInteger(value) && value >= 1;
const isColour = (value: unknown): value is string =>
	typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value);

const VIEWPORT_FIELDS = [
	'scale',
	'scrollLeft',
	'scrollTop',
	'pageWidth',
	'pageHeight',
	'pageLeft',
	'pageTop'
] as const;

function parseViewport(data: Fields): ViewerViewport | null {
	if (!VIEWPORT_FIELDS.every((field) => isNumber(data[field]))) return null;
	if (!isPageNumber(data.currentPage) || !isPageNumber(data.numPages)) return null;
	if ((data.scale as number) <= 0) return null;
	const viewport = {} as ViewerViewport;
	for (const field of VIEWPORT_FIELDS) viewport[field] = data[field] as number;
	viewport.currentPage = data.currentPage;
	viewport.numPages = data.numPages;
	return viewport;
}

function parseTextItem(value: unknown): PageTextItem | null {
	if (!isObject(value) || typeof value.text !== 'string') return null;
	const { x, y, width, height, fontSize } = value;
	if (![x, y, width, height, fontSize].every(isNumber)) return null;
	return { text: value.text, x, y, width, height, fontSize } as PageTextItem;
}

const messageText = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A message from the inner frame, or null when it is not one of ours. */
export function parseInnerMessage(data: unknown): InnerMessage | null {
	if (!isObject(data) || typeof data.type !== 'string') return null;
	switch (data.type) {
		case 'pdfjs:ready':
		case 'pdfjs:clicked':
			return { type: data.type };
		case 'pdfjs:error':
		case 'pdfjs:load-failed':
			return { type: data.type, message: messageText(data.message) };
		case 'pdfjs:document-loaded':
			return isPageNumber(data.numPages) ? { type: data.type, numPages: data.numPages } : null;
		case 'pdfjs:page-change':
			return isPageNumber(data.page) ? { type: data.type, page: data.page } : null;
		case 'pdfjs:page-rendered':
			if (!isPageNumber(data.pageNumber) || !isNumber(data.timestamp)) return null;
			return {
				type: data.type,
				pageNumber: data.pageNumber,
				cssTransform: data.cssTransform === true,
				timestamp: data.timestamp
			};
		case 'pdfjs:viewport-change': {
			const viewport = parseViewport(data);
			return viewport ? { type: data.type, ...viewport } : null;
		}
		case 'pdfjs:text-content': {
			if (!isPageNumber(data.pageNumber) || !Array.isArray(data.textItems)) return null;
			const items = data.textItems.map(parseTextItem);
			if (items.some((item) => item === null)) return null;
			return { type: data.type, pageNumber: data.pageNumber, textItems: items as PageTextItem[] };
		}
		case 'pdfjs:print-pages':
			if (!Array.isArray(data.pages) || !data.pages.every((page) => page instanceof Blob && page.type === 'image/png')) return null;
			return { type: data.type, pages: data.pages as Blob[] };
		default:
			return null;
	}
}

function parseScale(value: unknown): ZoomScale | null {
	if (value === 'auto') return 'auto';
	return isNumber(value) && value > 0 ? value : null;
}

/** A message from the outer viewer, or null when it is not one of ours. */
export function parseOuterMessage(data: unknown): OuterMessage | null {
	if (!isObject(data) || typeof data.type !== 'string') return null;
	switch (data.type) {
		case 'zoom-in':
		case 'zoom-out':
		case 'hide-toolbar':
		case 'print':
			return { type: data.type };
		case 'load-document':
			return data.data instanceof ArrayBuffer ? { type: data.type, data: data.data } : null;
		case 'set-zoom': {
			const scale = parseScale(data.scale);
			if (scale === null) return null;
			if (data.anchorX === undefined && data.anchorY === undefined) return { type: data.type, scale };
			if (!isNumber(data.anchorX) || !isNumber(data.anchorY)) return null;
			return { type: data.type, scale, anchorX: data.anchorX, anchorY: data.anchorY };
		}
		case 'set-page':
			return isPageNumber(data.page) ? { type: data.type, page: data.page } : null;
		case 'scroll-to':
			return isNumber(data.left) && isNumber(data.top) ? { type: data.type, left: data.left, top: data.top } : null;
		case 'get-text-content':
			return isPageNumber(data.pageNumber) ? { type: data.type, pageNumber: data.pageNumber } : null;
		case 'set-overlay-mode':
			return typeof data.enabled === 'boolean' ? { type: data.type, enabled: data.enabled } : null;
		case 'sync-viewport':
			if (!isNumber(data.scale) || data.scale <= 0 || !isNumber(data.scrollLeft) || !isNumber(data.scrollTop)) return null;
			return { type: data.type, scale: data.scale, scrollLeft: data.scrollLeft, scrollTop: data.scrollTop };
		case 'apply-tint-filter':
		case 'update-tint-filter':
			return isColour(data.color) ? { type: data.type, color: data.color } : null;
		default:
			return null;
	}
}
