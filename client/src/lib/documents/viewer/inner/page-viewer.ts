/**
 * The page viewer inside the sandboxed inner frame: the engine's viewer components showing one
 * page at a time, steered by the outer viewer through window messages (see viewer-protocol.ts).
 * Messages are taken only from the parent window and only when they parse; documents arrive as
 * transferred bytes, because the frame has no origin of its own and can fetch nothing.
 */
import './pdfjs-global';
import { AnnotationMode, getDocument, GlobalWorkerOptions, type PDFDocumentProxy } from 'pdfjs-dist';
import { EventBus, PDFLinkService, PDFViewer, ScrollMode } from 'pdfjs-dist/web/pdf_viewer.mjs';
import viewerStyles from 'pdfjs-dist/web/pdf_viewer.css?inline';
import workerSource from 'pdfjs-dist/build/pdf.worker.min.mjs?raw';
import { parseOuterMessage, type InnerMessage, type OuterMessage, type ZoomScale } from '../viewer-protocol';
import { anchoredScroll, clampScale, pageTextItems, steppedScale, tintMatrix, type PageBox } from './viewer-math';

const OWN_STYLES = `
html, body { margin: 0; height: 100%; overflow: hidden; background: #e4e4e7; }
#viewerContainer { position: absolute; inset: 0; overflow: auto; }
body.overlay, body.overlay #viewerContainer { background: transparent; }
body.overlay .pdfViewer .page { box-shadow: none; border-color: transparent; }
body.tinted .pdfViewer .page canvas { filter: url(#page-tint); }
#viewerContainer::-webkit-scrollbar { width: 0; height: 0; }
`;

function post(message: InnerMessage): void {
	// The parent is the only window this page talks to; what it says is no secret of the frame.
	window.parent.postMessage(message, '*');
}

function startWorker(): void {
	// A frame without an origin may not start a worker from the application's address: the
	// worker runs from a local blob of its own source instead.
	const url = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
	GlobalWorkerOptions.workerPort = new Worker(url, { type: 'module' });
}

function addStyles(): void {
	for (const text of [viewerStyles, OWN_STYLES]) {
		const style = document.createElement('style');
		style.textContent = text;
		document.head.appendChild(style);
	}
	const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
	svg.setAttribute('width', '0');
	svg.setAttribute('height', '0');
	svg.style.position = 'absolute';
	svg.innerHTML =
		'<filter id="page-tint" color-interpolation-filters="sRGB"><feColorMatrix type="matrix" values="1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0"/></filter>';
	document.body.appendChild(svg);
}

class PageViewerBridge {
	readonly #container: HTMLDivElement;
	readonly #eventBus = new EventBus();
	readonly #viewer: PDFViewer;
	readonly #links: PDFLinkService;
	#document: PDFDocumentProxy | null = null;
	#minScale: number | null = null;
	#overlayMode = false;
	#viewportQueued = false;
	#pendingZoom: { scale: ZoomScale; anchor?: { x: number; y: number } } | null = null;

	constructor() {
		this.#container = document.getElementById('viewerContainer') as HTMLDivElement;
		this.#links = new PDFLinkService({ eventBus: this.#eventBus });
		this.#viewer = new PDFViewer({
			container: this.#container,
			eventBus: this.#eventBus,
			linkService: this.#links,
			textLayerMode: 0,
			annotationMode: AnnotationMode.ENABLE
		});
		this.#links.setViewer(this.#viewer);
		this.#eventBus.on('pagesinit', () => this.#pagesReady());
		this.#eventBus.on('pagechanging', ({ pageNumber }: { pageNumber: number }) => {
			post({ type: 'pdfjs:page-change', page: pageNumber });
			this.#queueViewport();
		});
		this.#eventBus.on('scalechanging', () => this.#queueViewport());
		this.#eventBus.on(
			'pagerendered',
			({ pageNumber, cssTransform, timestamp }: { pageNumber: number; cssTransform: boolean; timestamp: number }) => {
				post({ type: 'pdfjs:page-rendered', pageNumber, cssTransform: !!cssTransform, timestamp: Number(timestamp) || 0 });
				this.#queueViewport();
			}
		);
		this.#container.addEventListener('scroll', () => this.#queueViewport(), { passive: true });
		window.addEventListener('resize', () => this.#queueViewport());
		document.addEventListener('pointerdown', () => post({ type: 'pdfjs:clicked' }), { capture: true });
		// No middle-button auto-scroll: the outer viewer pans by itself.
		document.addEventListener('mousedown', (event) => {
			if (event.button === 1) event.preventDefault();
		});
		window.addEventListener('message', (event) => {
			if (event.source !== window.parent) return;
			const message = parseOuterMessage(event.data);
			if (message) void this.#handle(message);
		});
	}

	async #handle(message: OuterMessage): Promise<void> {
		switch (message.type) {
			case 'load-document':
				await this.#open(message.data);
				break;
			case 'set-zoom':
				this.#zoom(message.scale, message.anchorX === undefined ? undefined : { x: message.anchorX, y: message.anchorY! });
				break;
			case 'zoom-in':
			case 'zoom-out':
				if (!this.#document) return;
				this.#zoom(steppedScale(this.#viewer.currentScale, message.type === 'zoom-in' ? 'in' : 'out', this.#floor()));
				break;
			case 'set-page':
				if (this.#document && message.page <= this.#document.numPages) this.#viewer.currentPageNumber = message.page;
				break;
			case 'scroll-to':
				this.#container.scrollTo(message.left, message.top);
				break;
			case 'get-text-content':
				await this.#sendText(message.pageNumber);
				break;
			case 'set-overlay-mode':
				this.#overlayMode = message.enabled;
				document.body.classList.toggle('overlay', message.enabled);
				if (!message.enabled) this.#queueViewport();
				break;
			case 'sync-viewport':
				if (!this.#document) return;
				if (Math.abs(this.#viewer.currentScale - message.scale) > 1e-6) {
					this.#viewer.currentScale = clampScale(message.scale, null);
				}
				this.#container.scrollTo(message.scrollLeft, message.scrollTop);
				break;
			case 'hide-toolbar':
				// This page has neither toolbar nor sidebar; nothing to hide.
				break;
			case 'apply-tint-filter':
			case 'update-tint-filter':
				document.getElementById('page-tint')?.firstElementChild?.setAttribute('values', tintMatrix(message.color));
				document.body.classList.add('tinted');
				break;
			case 'print':
				await this.#print();
				break;
		}
	}

	async #open(data: ArrayBuffer): Promise<void> {
		try {
			const previous = this.#document;
			this.#document = null;
			this.#minScale = null;
			this.#pendingZoom = null;
			const task = getDocument({ data: new Uint8Array(data), isEvalSupported: false, enableXfa: false, useSystemFonts: true });
			const pdf = await task.promise;
			this.#document = pdf;
			this.#viewer.setDocument(pdf);
			this.#links.setDocument(pdf, null);
			void previous?.destroy();
		} catch (error) {
			post({ type: 'pdfjs:load-failed', message: error instanceof Error ? error.message : String(error) });
		}
	}

	#pagesReady(): void {
		if (!this.#document) return;
		this.#viewer.scrollMode = ScrollMode.PAGE;
		post({ type: 'pdfjs:document-loaded', numPages: this.#document.numPages });
		const pending = this.#pendingZoom;
		this.#pendingZoom = null;
		if (pending) this.#zoom(pending.scale, pending.anchor);
		this.#queueViewport();
	}

	/** The minimum zoom in force: none in overlay mode (the frame follows its base). */
	#floor(): number | null {
		return this.#overlayMode ? null : this.#minScale;
	}

	#zoom(scale: ZoomScale, anchor?: { x: number; y: number }): void {
		if (!this.#document || this.#viewer.pagesCount === 0) {
			this.#pendingZoom = { scale, anchor };
			return;
		}
		if (scale === 'auto') {
			// "auto" fits the whole page: the first one becomes the smallest zoom allowed.
			this.#viewer.currentScaleValue = 'page-fit';
			const fitted = this.#viewer.currentScale;
			if (this.#minScale === null && !this.#overlayMode) this.#minScale = fitted;
			const floor = this.#floor();
			if (floor !== null && fitted < floor) this.#viewer.currentScale = floor;
			this.#queueViewport();
			return;
		}
		const before = this.#pageBox();
		const scroll = { left: this.#container.scrollLeft, top: this.#container.scrollTop };
		const fixed = anchor ?? { x: this.#container.clientWidth / 2, y: this.#container.clientHeight / 2 };
		this.#viewer.currentScale = clampScale(scale, this.#floor());
		const after = this.#pageBox();
		if (before && after) {
			const next = anchoredScroll(before, after, scroll, fixed);
			this.#container.scrollTo(next.left, next.top);
		}
		this.#queueViewport();
	}

	#currentPageDiv(): HTMLElement | null {
		if (!this.#document || this.#viewer.pagesCount === 0) return null;
		return this.#viewer.getPageView(this.#viewer.currentPageNumber - 1)?.div ?? null;
	}

	/** The current page's box in the scrolled content (CSS pixels, inside its border). */
	#pageBox(): PageBox | null {
		const div = this.#currentPageDiv();
		if (!div) return null;
		const page = div.getBoundingClientRect();
		const box = this.#container.getBoundingClientRect();
		return {
			left: page.left - box.left + this.#container.scrollLeft + div.clientLeft,
			top: page.top - box.top + this.#container.scrollTop + div.clientTop,
			width: div.clientWidth,
			height: div.clientHeight
		};
	}

	#queueViewport(): void {
		if (this.#viewportQueued || this.#overlayMode) return;
		this.#viewportQueued = true;
		requestAnimationFrame(() => {
			this.#viewportQueued = false;
			if (!this.#overlayMode) this.#sendViewport();
		});
	}

	#sendViewport(): void {
		const page = this.#pageBox();
		if (!page || !this.#document) return;
		const scrollLeft = this.#container.scrollLeft;
		const scrollTop = this.#container.scrollTop;
		post({
			type: 'pdfjs:viewport-change',
			scale: this.#viewer.currentScale,
			scrollLeft,
			scrollTop,
			pageWidth: page.width,
			pageHeight: page.height,
			pageLeft: page.left - scrollLeft,
			pageTop: page.top - scrollTop,
			currentPage: this.#viewer.currentPageNumber,
			numPages: this.#document.numPages
		});
	}

	async #sendText(pageNumber: number): Promise<void> {
		const pdf = this.#document;
		if (!pdf || pageNumber > pdf.numPages) {
			post({ type: 'pdfjs:text-content', pageNumber, textItems: [] });
			return;
		}
		try {
			const page = await pdf.getPage(pageNumber);
			const content = await page.getTextContent();
			const unit = page.getViewport({ scale: 1, rotation: this.#viewer.pagesRotation });
			const shown = this.#viewer.getPageView(pageNumber - 1)?.viewport ?? unit;
			const displayScale = Math.min(shown.width / unit.width, shown.height / unit.height);
			const textItems = pageTextItems(
				content.items as { str?: unknown; transform?: unknown; width?: unknown }[],
				(x, y) => unit.convertToViewportPoint(x, y) as [number, number],
				displayScale
			);
			post({ type: 'pdfjs:text-content', pageNumber, textItems });
		} catch (error) {
			console.warn('[page-viewer] page text not read:', error);
			post({ type: 'pdfjs:text-content', pageNumber, textItems: [] });
		}
	}

	/** Draws every page into an image and hands them to the outer page, which prints them. */
	async #print(): Promise<void> {
		const pdf = this.#document;
		if (!pdf) return;
		const pages: Blob[] = [];
		for (let number = 1; number <= pdf.numPages; number += 1) {
			const page = await pdf.getPage(number);
			const viewport = page.getViewport({ scale: 2 });
			const canvas = document.createElement('canvas');
			canvas.width = Math.ceil(viewport.width);
			canvas.height = Math.ceil(viewport.height);
			await page.render({ canvas, viewport }).promise;
			const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
			if (blob) pages.push(blob);
			page.cleanup();
		}
		post({ type: 'pdfjs:print-pages', pages });
	}
}

try {
	addStyles();
	startWorker();
	new PageViewerBridge();
	post({ type: 'pdfjs:ready' });
} catch (error) {
	post({ type: 'pdfjs:error', message: error instanceof Error ? error.message : String(error) });
}
