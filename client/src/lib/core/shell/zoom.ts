/**
 * Page zoom of a desktop window. It is applied with CSS `zoom` on the document element, which
 * WebKit lays out at the new size (text reflows instead of being scaled as a picture), and it lasts
 * for the page load.
 */

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 2.0;
export const ZOOM_STEP = 0.1;
export const ZOOM_DEFAULT = 1;

const toOneDecimal = (value: number) => Math.round(value * 10) / 10;

export function zoomedIn(level: number): number {
	return toOneDecimal(Math.min(ZOOM_MAX, level + ZOOM_STEP));
}

export function zoomedOut(level: number): number {
	return toOneDecimal(Math.max(ZOOM_MIN, level - ZOOM_STEP));
}

export class PageZoom {
	#level = ZOOM_DEFAULT;

	constructor(private readonly apply: (level: number) => void) {}

	get level(): number {
		return this.#level;
	}

	zoomIn(): void {
		this.#set(zoomedIn(this.#level));
	}

	zoomOut(): void {
		this.#set(zoomedOut(this.#level));
	}

	reset(): void {
		this.#set(ZOOM_DEFAULT);
	}

	#set(level: number): void {
		if (level === this.#level) return;
		this.#level = level;
		this.apply(level);
	}
}

export const pageZoom = new PageZoom((level) => {
	if (typeof document === 'undefined') return;
	document.documentElement.style.setProperty('zoom', String(level));
});
