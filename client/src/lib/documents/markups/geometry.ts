/**
 * Page geometry. Markups store points as fractions of the page width and height, which are not the
 * same length on a non-square sheet, so nothing is measured on raw fractions: a point becomes page
 * units first (x · width, y · height). Page units here take the page width as 1, so a calibration
 * scale is "page widths per real unit" whatever the zoom or the page's size in points.
 */
import type { MarkupData, Point } from './markup-types';

/** The page's size in any unit (points, CSS pixels at some zoom): only the ratio matters here. */
export interface PageSize {
	width: number;
	height: number;
}

export interface Box {
	x: number;
	y: number;
	width: number;
	height: number;
}

/** Boxes smaller than this in both directions are not created. */
export const MIN_BOX = 0.01;
/** Lines (and measured distances) shorter than this, in page units, are ignored. */
export const MIN_LINE = 0.005;
/** Clicking this close (screen px) to the first point closes an outline. */
export const CLOSE_TO_FIRST_PX = 12;
/** A second click this soon (ms) and this close (screen px) to the last point closes an outline. */
export const DOUBLE_CLICK_MS = 400;
export const DOUBLE_CLICK_PX = 6;

function aspect(page: PageSize): number {
	if (!(page.width > 0) || !(page.height > 0)) throw new Error('Page size must be positive');
	return page.height / page.width;
}

/** A fraction point in page units (width = 1, height = page height / page width). */
export function toPageUnits(point: Point, page: PageSize): Point {
	return { x: point.x, y: point.y * aspect(page) };
}

export function clamp01(value: number): number {
	return value < 0 ? 0 : value > 1 ? 1 : value;
}

export function clampPoint(point: Point): Point {
	return { x: clamp01(point.x), y: clamp01(point.y) };
}

/** Distance between two fraction points, in page units. */
export function pageDistance(a: Point, b: Point, page: PageSize): number {
	const k = aspect(page);
	return Math.hypot(b.x - a.x, (b.y - a.y) * k);
}

/** Length of a path in page units; `closed` adds the side back to the first point. */
export function pathLength(points: readonly Point[], page: PageSize, closed: boolean): number {
	let total = 0;
	for (let i = 1; i < points.length; i++) total += pageDistance(points[i - 1]!, points[i]!, page);
	if (closed && points.length > 2) total += pageDistance(points[points.length - 1]!, points[0]!, page);
	return total;
}

/** Shoelace area of an outline, in square page units. */
export function polygonArea(points: readonly Point[], page: PageSize): number {
	if (points.length < 3) return 0;
	const k = aspect(page);
	let twice = 0;
	for (let i = 0; i < points.length; i++) {
		const a = points[i]!;
		const b = points[(i + 1) % points.length]!;
		twice += a.x * (b.y * k) - b.x * (a.y * k);
	}
	return Math.abs(twice) / 2;
}

/** The box spanned by two corners, kept on the page. */
export function boxFromCorners(a: Point, b: Point): Box {
	const p = clampPoint(a);
	const q = clampPoint(b);
	return { x: Math.min(p.x, q.x), y: Math.min(p.y, q.y), width: Math.abs(q.x - p.x), height: Math.abs(q.y - p.y) };
}

export function boxTooSmall(box: Box): boolean {
	return box.width < MIN_BOX && box.height < MIN_BOX;
}

export function lineTooShort(a: Point, b: Point, page: PageSize): boolean {
	return pageDistance(a, b, page) < MIN_LINE;
}

/** The box around some points (empty box at 0,0 for none). */
export function boundsOf(points: readonly Point[]): Box {
	if (points.length === 0) return { x: 0, y: 0, width: 0, height: 0 };
	let minX = Infinity;
	let minY = Infinity;
	let maxX = -Infinity;
	let maxY = -Infinity;
	for (const p of points) {
		if (p.x < minX) minX = p.x;
		if (p.y < minY) minY = p.y;
		if (p.x > maxX) maxX = p.x;
		if (p.y > maxY) maxY = p.y;
	}
	return { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
}

/** Where a markup sits on its page, in fractions. */
export function markupBox(data: MarkupData): Box {
	if (Array.isArray(data.points) && data.points.length > 0) return boundsOf(data.points);
	return { x: data.x ?? 0, y: data.y ?? 0, width: data.width ?? 0, height: data.height ?? 0 };
}

export function boxesIntersect(a: Box, b: Box): boolean {
	return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

export function boxContains(box: Box, point: Point, pad = 0): boolean {
	return point.x >= box.x - pad && point.x <= box.x + box.width + pad && point.y >= box.y - pad && point.y <= box.y + box.height + pad;
}

/** Grows a box by `by` on each side, kept on the page. */
export function widenBox(box: Box, by: number): Box {
	const x = clamp01(box.x - by);
	const y = clamp01(box.y - by);
	return { x, y, width: clamp01(box.x + box.width + by) - x, height: clamp01(box.y + box.height + by) - y };
}

/** Moves a markup's geometry by a fraction offset. */
export function translateData(data: MarkupData, dx: number, dy: number): MarkupData {
	const moved: MarkupData = { ...data };
	if (Array.isArray(data.points)) moved.points = data.points.map((p) => ({ x: p.x + dx, y: p.y + dy }));
	if (typeof data.x === 'number') moved.x = data.x + dx;
	if (typeof data.y === 'number') moved.y = data.y + dy;
	return moved;
}

/** Screen distance from a point to a segment (all in the same unit). */
export function distanceToSegment(p: Point, a: Point, b: Point): number {
	const dx = b.x - a.x;
	const dy = b.y - a.y;
	const lengthSq = dx * dx + dy * dy;
	const t = lengthSq === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq));
	return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

export interface PendingClick {
	point: Point;
	time: number;
}

export type CloseDecision = 'add' | 'close-at-first' | 'close-on-double-click';

/**
 * What a click while drawing an outline does. Points and the click are in screen pixels.
 * `lastClick` is the click that added the last point. The double click's first click has already
 * added its point, so closing on it adds nothing more.
 */
export function outlineClick(
	points: readonly Point[],
	click: Point,
	time: number,
	lastClick: PendingClick | null,
	minPoints: number
): CloseDecision {
	const first = points[0];
	if (first && points.length >= 3 && Math.hypot(click.x - first.x, click.y - first.y) <= CLOSE_TO_FIRST_PX) return 'close-at-first';
	if (
		lastClick &&
		points.length >= minPoints &&
		time - lastClick.time <= DOUBLE_CLICK_MS &&
		Math.hypot(click.x - lastClick.point.x, click.y - lastClick.point.y) <= DOUBLE_CLICK_PX
	)
		return 'close-on-double-click';
	return 'add';
}

/** "Add {k} more point{s} to finish" until the outline has enough points, else null. */
export function pointsHint(count: number, minPoints: number): string | null {
	const k = minPoints - count;
	if (k <= 0) return null;
	return `Add ${k} more point${k === 1 ? '' : 's'} to finish`;
}

/** Points needed before an outline may be finished. */
export function minimumPoints(tool: string): number {
	return tool === 'polyline' ? 2 : 3;
}

/** The stamp's box, centred on the click: 0.18 × 0.06 of the page. */
export function stampBox(centre: Point): Box {
	const width = 0.18;
	const height = 0.06;
	return { x: clamp01(centre.x - width / 2), y: clamp01(centre.y - height / 2), width, height };
}

/** Thins a freehand stroke: drops points closer than `minGap` (same unit) to the last kept one. */
export function thinStroke(points: readonly Point[], minGap: number): Point[] {
	if (points.length <= 2) return [...points];
	let last = points[0]!;
	const kept: Point[] = [last];
	for (let i = 1; i < points.length - 1; i++) {
		const p = points[i]!;
		if (Math.hypot(p.x - last.x, p.y - last.y) >= minGap) {
			kept.push(p);
			last = p;
		}
	}
	kept.push(points[points.length - 1]!);
	return kept;
}
