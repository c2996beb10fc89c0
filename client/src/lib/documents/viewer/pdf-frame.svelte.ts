/**
 * One inner page-viewer frame: its state (viewport, pages, loading) and the calls that steer it.
 * `PdfPane` creates the frame element and attaches it; everything else talks to this object.
 *
 * Messages are accepted only from the attached frame's own window (the frame is sandboxed without
 * same-origin rights, so its origin is opaque and reads "null"); anything else, and any message
 * that does not parse, is ignored. Outgoing messages go only to that window.
 */
import {
	parseInnerMessage,
	type InnerMessage,
	type OuterMessage,
	type PageTextItem,
	type ViewerViewport,
	type ZoomScale
} from './viewer-protocol';

/**
 * Prints page images from a blank frame of this page's own (the page viewer's frame may not open
 * the print dialog), then removes it.
 */
function printPages(pages: Blob[]): void {
	if (pages.length === 0) return;
	const urls = pages.map((page) => URL.createObjectURL(page));
	const sheet = document.createElement('iframe');
	sheet.setAttribute('aria-hidden', 'true');
	sheet.style.cssText = 'position:fixed;width:0;height:0;border:0;visibility:hidden';
	document.body.appendChild(sheet);
	const sheetDocument = sheet.contentDocument;
	const sheetWindow = sheet.contentWindow;
	const finish = () => {
		sheet.remove();
		for (const url of urls) URL.revokeObjectURL(url);
	};
	if (!sheetDocument || !sheetWindow) {
		finish();
		return;
	}
	const style = sheetDocument.createElement('style');
	style.textContent = '@page { margin: 0 } body { margin: 0 } img { display: block; width: 100%; page-break-after: always }';
	sheetDocument.head.appendChild(style);
	const images = urls.map((url) => {
		const image = sheetDocument.createElement('img');
		image.src = url;
		sheetDocument.body.appendChild(image);
		return image.decode().catch(() => undefined);
	});
	void Promise.all(images).then(() => {
		sheetWindow.addEventListener('afterprint', finish, { once: true });
		sheetWindow.print();
		// Some engines print synchronously and send no afterprint.
		setTimeout(finish, 60_000);
	});
}

/** The page viewer's address in the interface's build. */
export const PAGE_VIEWER_URL = '/pdfjs/web/viewer.html';

export type PdfFrameStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface PdfFrameOptions {
	/** A frame laid over another: transparent, follows the base by `syncViewport`, sends no viewport. */
	overlay?: boolean;
}

export class PdfFrame {
	/** The current page's position and the zoom; null until the first page is shown. */
	viewport = $state<ViewerViewport | null>(null);
	numPages = $state(0);
	currentPage = $state(1);
	status = $state<PdfFrameStatus>('idle');
	/** What went wrong when `status` is "error". */
	error = $state<string | null>(null);
	/** Called after a page has been drawn (the markup layer may look at the page text again). */
	onPageRendered: ((pageNumber: number) => void) | null = null;
	/** Called when the user clicks inside the frame (menus of the outer viewer close). */
	onClicked: (() => void) | null = null;

	readonly overlay: boolean;
	#iframe: HTMLIFrameElement | null = null;
	#bridgeRunning = false;
	#queue: { message: OuterMessage; transfer: Transferable[] }[] = [];
	#textWaiters = new Map<number, ((items: PageTextItem[]) => void)[]>();
	#overlayMode = false;
	#tint: string | null = null;

	constructor(options: PdfFrameOptions = {}) {
		this.overlay = options.overlay ?? false;
		this.#overlayMode = this.overlay;
	}

	/** Connects the frame element; returns the function that disconnects it. */
	attach(iframe: HTMLIFrameElement): () => void {
		this.#iframe = iframe;
		this.#bridgeRunning = false;
		const onMessage = (event: MessageEvent) => this.#receive(event);
		window.addEventListener('message', onMessage);
		return () => {
			window.removeEventListener('message', onMessage);
			if (this.#iframe === iframe) this.#iframe = null;
			this.#bridgeRunning = false;
			this.#resolveAllText();
		};
	}

	/** Opens a PDF from its bytes; the buffer is handed over to the frame (it is empty afterwards). */
	load(bytes: ArrayBuffer): void {
		this.status = 'loading';
		this.error = null;
		this.viewport = null;
		this.numPages = 0;
		this.currentPage = 1;
		this.#queue = this.#queue.filter(({ message }) => message.type !== 'load-document');
		this.#send({ type: 'load-document', data: bytes }, [bytes]);
	}

	/** Shows the loading failure (e.g. the file could not be fetched) without a frame round trip. */
	fail(message: string): void {
		this.status = 'error';
		this.error = message;
	}

	setZoom(scale: ZoomScale, anchor?: { x: number; y: number }): void {
		this.#send(anchor ? { type: 'set-zoom', scale, anchorX: anchor.x, anchorY: anchor.y } : { type: 'set-zoom', scale });
	}

	zoomIn(): void {
		this.#send({ type: 'zoom-in' });
	}

	zoomOut(): void {
		this.#send({ type: 'zoom-out' });
	}

	setPage(page: number): void {
		if (!Number.isInteger(page) || page < 1 || (this.numPages > 0 && page > this.numPages)) return;
		this.#send({ type: 'set-page', page });
	}

	/** Scrolls the frame's content to this position (CSS pixels), e.g. while panning. */
	scrollTo(left: number, top: number): void {
		this.#send({ type: 'scroll-to', left, top });
	}

	/** The text of a page in displayed pixels; an empty list when the frame goes away first. */
	getTextContent(pageNumber: number): Promise<PageTextItem[]> {
		return new Promise((resolve) => {
			const waiting = this.#textWaiters.get(pageNumber) ?? [];
			waiting.push(resolve);
			this.#textWaiters.set(pageNumber, waiting);
			if (waiting.length === 1) this.#send({ type: 'get-text-content', pageNumber });
		});
	}

	setOverlayMode(enabled: boolean): void {
		this.#overlayMode = enabled;
		this.#send({ type: 'set-overlay-mode', enabled });
	}

	/** Follows another frame's zoom and scroll (overlay frames). */
	syncViewport(viewport: Pick<ViewerViewport, 'scale' | 'scrollLeft' | 'scrollTop'>): void {
		this.#send({
			type: 'sync-viewport',
			scale: viewport.scale,
			scrollLeft: viewport.scrollLeft,
			scrollTop: viewport.scrollTop
		});
	}

	/** Draws the page in this colour (black becomes the colour, white stays white). */
	tint(color: string): void {
		const type = this.#tint === null ? 'apply-tint-filter' : 'update-tint-filter';
		this.#tint = color;
		this.#send({ type, color });
	}

	print(): void {
		this.#send({ type: 'print' });
	}

	#receive(event: MessageEvent): void {
		const frameWindow = this.#iframe?.contentWindow;
		if (!frameWindow || event.source !== frameWindow) return;
		const message = parseInnerMessage(event.data);
		if (message) this.#handle(message);
	}

	#handle(message: InnerMessage): void {
		switch (message.type) {
			case 'pdfjs:ready':
				this.#bridgeRunning = true;
				this.#post({ type: 'hide-toolbar' }, []);
				if (this.#overlayMode) this.#post({ type: 'set-overlay-mode', enabled: true }, []);
				if (this.#tint) this.#post({ type: 'apply-tint-filter', color: this.#tint }, []);
				for (const { message: queued, transfer } of this.#queue.splice(0)) this.#post(queued, transfer);
				break;
			case 'pdfjs:error':
				this.fail('Failed to load PDF');
				console.warn('[pdf-frame] page viewer did not start:', message.message);
				break;
			case 'pdfjs:load-failed':
				this.fail('Failed to load PDF');
				console.warn('[pdf-frame] PDF not opened:', message.message);
				break;
			case 'pdfjs:document-loaded':
				this.numPages = message.numPages;
				this.status = 'ready';
				if (!this.#overlayMode) this.setZoom('auto');
				break;
			case 'pdfjs:page-change':
				this.currentPage = message.page;
				break;
			case 'pdfjs:page-rendered':
				this.onPageRendered?.(message.pageNumber);
				break;
			case 'pdfjs:viewport-change': {
				const { type: _type, ...viewport } = message;
				this.viewport = viewport;
				this.currentPage = viewport.currentPage;
				break;
			}
			case 'pdfjs:clicked':
				this.onClicked?.();
				break;
			case 'pdfjs:print-pages':
				printPages(message.pages);
				break;
			case 'pdfjs:text-content': {
				const waiting = this.#textWaiters.get(message.pageNumber) ?? [];
				this.#textWaiters.delete(message.pageNumber);
				for (const resolve of waiting) resolve(message.textItems);
				break;
			}
		}
	}

	#send(message: OuterMessage, transfer: Transferable[] = []): void {
		if (this.#bridgeRunning) this.#post(message, transfer);
		else this.#queue.push({ message, transfer });
	}

	#post(message: OuterMessage, transfer: Transferable[]): void {
		// The frame's origin is opaque, so no narrower target origin can be named; the message
		// still goes only to this frame's window.
		this.#iframe?.contentWindow?.postMessage(message, '*', transfer);
	}

	#resolveAllText(): void {
		for (const waiting of this.#textWaiters.values()) for (const resolve of waiting) resolve([]);
		this.#textWaiters.clear();
	}
}
