/**
 * The arithmetic of the page viewer, kept apart from the engine so it can be tested: zoom limits
 * and steps, the scroll that keeps a point fixed while zooming, the page-text rule and the tint.
 */
import type { PageTextItem } from '../viewer-protocol';

export const MAX_SCALE = 10;
/** Below this the page is unreadable whatever the minimum is. */
export const ABSOLUTE_MIN_SCALE = 0.05;
export const ZOOM_STEP = 1.2;

/**
 * The scale actually applied: never above the maximum, never below the minimum (the first "auto"
 * scale) unless `minScale` is null (overlay frames follow their base and enforce nothing).
 */
export function clampScale(scale: number, minScale: number | null): number {
	const floor = Math.max(ABSOLUTE_MIN_SCALE, minScale ?? 0);
	return Math.min(MAX_SCALE, Math.max(floor, scale));
}

/** One zoom step in or out, rounded to whole percent so repeated steps stay tidy. */
export function steppedScale(scale: number, direction: 'in' | 'out', minScale: number | null): number {
	const next = direction === 'in' ? scale * ZOOM_STEP : scale / ZOOM_STEP;
	return clampScale(Math.round(next * 100) / 100, minScale);
}

export interface PageBox {
	/** Position of the page's top-left corner in the scrolled content, CSS pixels. */
	left: number;
	top: number;
	width: number;
	height: number;
}

/**
 * The scroll position after a zoom that keeps the page point under `anchor` (a point of the
 * visible area, e.g. its centre or the cursor) under it: the point is found as a fraction of the
 * page before the zoom and put back under the anchor on the page's new box.
 */
export function anchoredScroll(
	before: PageBox,
	after: PageBox,
	scroll: { left: number; top: number },
	anchor: { x: number; y: number }
): { left: number; top: number } {
	const fx = before.width > 0 ? (scroll.left + anchor.x - before.left) / before.width : 0;
	const fy = before.height > 0 ? (scroll.top + anchor.y - before.top) / before.height : 0;
	return {
		left: Math.max(0, after.left + fx * after.width - anchor.x),
		top: Math.max(0, after.top + fy * after.height - anchor.y)
	};
}

/** What the engine gives for one run of text (the fields used here). */
export interface RawTextItem {
	str?: unknown;
	transform?: unknown;
	width?: unknown;
}

/**
 * Page text in displayed pixels. The position comes from the item's transform (turned into
 * top-left page coordinates by `toPagePoint`, in PDF units), the font size is the larger of the
 * transform's two scale factors, the width the item's own or 0.55 × characters × font size, the
 * height 1.2 × font size; everything is multiplied by `displayScale`. Blank runs and runs without
 * size are left out.
 */
export function pageTextItems(
	items: readonly RawTextItem[],
	toPagePoint: (x: number, y: number) => [number, number],
	displayScale: number
): PageTextItem[] {
	const result: PageTextItem[] = [];
	for (const item of items) {
		if (typeof item.str !== 'string' || item.str.trim() === '') continue;
		const transform = item.transform;
		if (!Array.isArray(transform) || transform.length < 6) continue;
		const [a, b, c, d, e, f] = transform.map(Number) as [number, number, number, number, number, number];
		const fontSize = Math.max(Math.hypot(a, b), Math.hypot(c, d));
		const ownWidth = typeof item.width === 'number' && item.width > 0 ? item.width : 0;
		const width = ownWidth || 0.55 * item.str.length * fontSize;
		if (!(fontSize > 0) || !(width > 0)) continue;
		const [x, baseline] = toPagePoint(e, f);
		result.push({
			text: item.str,
			x: x * displayScale,
			y: (baseline - fontSize) * displayScale,
			width: width * displayScale,
			height: 1.2 * fontSize * displayScale,
			fontSize: fontSize * displayScale
		});
	}
	return result;
}

/**
 * The colour matrix (feColorMatrix "matrix" values) that keeps white white and turns black into
 * `color`: each channel becomes (1 − c) × input + c.
 */
export function tintMatrix(color: string): string {
	const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
	if (!match) throw new Error(`Not a colour: ${color}`);
	const [r, g, b] = match.slice(1).map((hex) => parseInt(hex, 16) / 255) as [number, number, number];
	const fix = (value: number) => Number(value.toFixed(4));
	return [
		[fix(1 - r), 0, 0, 0, fix(r)],
		[0, fix(1 - g), 0, 0, fix(g)],
		[0, 0, fix(1 - b), 0, fix(b)],
		[0, 0, 0, 1, 0]
	]
		.map((row) => row.join(' '))
		.join(' ');
}
