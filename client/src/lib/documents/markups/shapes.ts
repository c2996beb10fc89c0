/** SVG path text for the drawn forms, in the layer's own units. */
import type { Point } from './markup-types';

/** A cloud around a box: scallops of about `size` along each side. */
export function cloudPath(x: number, y: number, w: number, h: number, size: number): string {
	const corners: Point[] = [
		{ x, y },
		{ x: x + w, y },
		{ x: x + w, y: y + h },
		{ x, y: y + h }
	];
	let d = `M${x},${y}`;
	for (let i = 0; i < 4; i++) {
		const a = corners[i]!;
		const b = corners[(i + 1) % 4]!;
		const length = Math.hypot(b.x - a.x, b.y - a.y);
		const n = Math.max(1, Math.round(length / size));
		const r = length / n / 2;
		for (let k = 1; k <= n; k++) {
			const px = a.x + ((b.x - a.x) * k) / n;
			const py = a.y + ((b.y - a.y) * k) / n;
			d += ` A${r},${r} 0 0 1 ${px},${py}`;
		}
	}
	return `${d} Z`;
}

/** The three points of an arrow head at `tip`, pointing away from `from`. */
export function arrowHead(from: Point, tip: Point, size: number): string {
	const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
	const spread = Math.PI / 7;
	const left = { x: tip.x - size * Math.cos(angle - spread), y: tip.y - size * Math.sin(angle - spread) };
	const right = { x: tip.x - size * Math.cos(angle + spread), y: tip.y - size * Math.sin(angle + spread) };
	return `${tip.x},${tip.y} ${left.x},${left.y} ${right.x},${right.y}`;
}

export function pointsAttr(points: readonly Point[], w: number, h: number): string {
	return points.map((p) => `${p.x * w},${p.y * h}`).join(' ');
}

/** Where a label goes: the middle of a line, the centroid of an outline's corners. */
export function labelAnchor(points: readonly Point[]): Point {
	if (points.length === 0) return { x: 0, y: 0 };
	if (points.length === 2) return { x: (points[0]!.x + points[1]!.x) / 2, y: (points[0]!.y + points[1]!.y) / 2 };
	let x = 0;
	let y = 0;
	for (const p of points) {
		x += p.x;
		y += p.y;
	}
	return { x: x / points.length, y: y / points.length };
}
