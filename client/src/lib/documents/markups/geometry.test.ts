import { describe, expect, it } from 'vitest';
import {
	boxFromCorners,
	boxTooSmall,
	lineTooShort,
	outlineClick,
	pageDistance,
	pathLength,
	pointsHint,
	polygonArea,
	stampBox,
	thinStroke,
	translateData,
	widenBox
} from './geometry';

// An A1 landscape sheet in points: 2384 × 1684 (ratio √2).
const A1_LANDSCAPE = { width: 2384, height: 1684 };
const k = A1_LANDSCAPE.height / A1_LANDSCAPE.width;

describe('page distances are measured in page units, not raw fractions', () => {
	it.each([
		{ name: 'horizontal', a: { x: 0.1, y: 0.5 }, b: { x: 0.3, y: 0.5 }, want: 0.2 },
		// 0.2 of the height of a landscape sheet is shorter than 0.2 of its width.
		{ name: 'vertical', a: { x: 0.5, y: 0.1 }, b: { x: 0.5, y: 0.3 }, want: 0.2 * k },
		{ name: 'diagonal', a: { x: 0, y: 0 }, b: { x: 0.3, y: 0.4 }, want: Math.hypot(0.3, 0.4 * k) }
	])('$name', ({ a, b, want }) => {
		expect(pageDistance(a, b, A1_LANDSCAPE)).toBeCloseTo(want, 12);
	});

	it('a square page measures fractions as they are', () => {
		expect(pageDistance({ x: 0, y: 0 }, { x: 0, y: 0.5 }, { width: 100, height: 100 })).toBeCloseTo(0.5);
	});

	it('refuses a page without a size rather than answering NaN', () => {
		expect(() => pageDistance({ x: 0, y: 0 }, { x: 1, y: 1 }, { width: 0, height: 10 })).toThrow();
	});
});

describe('path length and shoelace area', () => {
	const square = [
		{ x: 0.1, y: 0.1 },
		{ x: 0.4, y: 0.1 },
		{ x: 0.4, y: 0.1 + 0.3 / k },
		{ x: 0.1, y: 0.1 + 0.3 / k }
	];
	it.each([
		{ name: 'open path', closed: false, want: 0.9 },
		{ name: 'closed path adds the closing side', closed: true, want: 1.2 }
	])('$name', ({ closed, want }) => {
		expect(pathLength(square, A1_LANDSCAPE, closed)).toBeCloseTo(want, 12);
	});

	it('a box drawn square on the sheet has the area of a square, whichever way it is wound', () => {
		expect(polygonArea(square, A1_LANDSCAPE)).toBeCloseTo(0.09, 12);
		expect(polygonArea([...square].reverse(), A1_LANDSCAPE)).toBeCloseTo(0.09, 12);
	});

	it('fewer than three points have no area', () => {
		expect(polygonArea(square.slice(0, 2), A1_LANDSCAPE)).toBe(0);
	});
});

describe('creation limits', () => {
	it.each([
		{ a: { x: 0.1, y: 0.1 }, b: { x: 0.105, y: 0.105 }, small: true },
		{ a: { x: 0.1, y: 0.1 }, b: { x: 0.12, y: 0.105 }, small: false },
		{ a: { x: 0.1, y: 0.1 }, b: { x: 0.105, y: 0.2 }, small: false },
		{ a: { x: 0.5, y: 0.5 }, b: { x: 0.2, y: 0.1 }, small: false }
	])('box from $a to $b too small: $small', ({ a, b, small }) => {
		expect(boxTooSmall(boxFromCorners(a, b))).toBe(small);
	});

	it('corners in any order and off the page give a box on the page', () => {
		expect(boxFromCorners({ x: 1.2, y: 0.5 }, { x: 0.8, y: -0.1 })).toMatchObject({ x: 0.8, y: 0, height: 0.5 });
	});

	it.each([
		{ b: { x: 0.104, y: 0.1 }, short: true },
		{ b: { x: 0.106, y: 0.1 }, short: false },
		// 0.006 of the height is under 0.005 page units on a landscape sheet.
		{ b: { x: 0.1, y: 0.106 }, short: true },
		{ b: { x: 0.1, y: 0.108 }, short: false }
	])('line to $b too short: $short', ({ b, short }) => {
		expect(lineTooShort({ x: 0.1, y: 0.1 }, b, A1_LANDSCAPE)).toBe(short);
	});
});

describe('closing an outline', () => {
	const pts = [
		{ x: 100, y: 100 },
		{ x: 200, y: 100 },
		{ x: 200, y: 200 }
	];
	const last = { point: { x: 200, y: 200 }, time: 1000 };
	it.each([
		{ name: 'near the first point with three points', points: pts, click: { x: 110, y: 105 }, time: 5000, want: 'close-at-first' },
		{ name: 'near the first point with two points only', points: pts.slice(0, 2), click: { x: 105, y: 100 }, time: 5000, want: 'add' },
		{ name: 'just outside 12 px of the first point', points: pts, click: { x: 113, y: 100 }, time: 5000, want: 'add' },
		{ name: 'second click soon and near the last', points: pts, click: { x: 204, y: 203 }, time: 1400, want: 'close-on-double-click' },
		{ name: 'second click too late', points: pts, click: { x: 200, y: 200 }, time: 1401, want: 'add' },
		{ name: 'second click too far', points: pts, click: { x: 207, y: 200 }, time: 1100, want: 'add' }
	])('$name → $want', ({ points, click, time, want }) => {
		expect(outlineClick(points, click, time, last, 3)).toBe(want);
	});

	it('a double click does not finish before the outline has enough points', () => {
		expect(outlineClick(pts.slice(0, 2), { x: 200, y: 100 }, 1100, { point: { x: 200, y: 100 }, time: 1000 }, 3)).toBe('add');
	});

	it.each([
		{ count: 0, min: 3, want: 'Add 3 more points to finish' },
		{ count: 2, min: 3, want: 'Add 1 more point to finish' },
		{ count: 3, min: 3, want: null }
	])('hint with $count of $min points', ({ count, min, want }) => {
		expect(pointsHint(count, min)).toBe(want);
	});
});

describe('placing and moving', () => {
	it('a stamp is 0.18 × 0.06 centred on the click', () => {
		const box = stampBox({ x: 0.5, y: 0.5 });
		expect([box.x, box.y, box.width, box.height].map((v) => v.toFixed(6))).toEqual(['0.410000', '0.470000', '0.180000', '0.060000']);
	});

	it('moving shifts boxes and points alike and keeps other fields', () => {
		const moved = translateData({ x: 0.1, y: 0.2, width: 0.3, points: [{ x: 0.5, y: 0.5 }], strokeColor: '#000000' }, 0.1, -0.1);
		expect(moved.x).toBeCloseTo(0.2);
		expect(moved.y).toBeCloseTo(0.1);
		expect(moved.points?.[0]?.x).toBeCloseTo(0.6);
		expect(moved.points?.[0]?.y).toBeCloseTo(0.4);
		expect(moved.width).toBe(0.3);
		expect(moved.strokeColor).toBe('#000000');
	});

	it('a widened box stays on the page', () => {
		const w = widenBox({ x: 0.02, y: 0.5, width: 0.1, height: 0.1 }, 0.05);
		expect(w.x).toBe(0);
		expect(w.width).toBeCloseTo(0.17);
		expect(w.y).toBeCloseTo(0.45);
	});

	it('thinning a stroke keeps both ends and drops points closer than the gap', () => {
		const stroke = [0, 1, 2, 5, 6, 10, 10.5].map((x) => ({ x, y: 0 }));
		expect(thinStroke(stroke, 3).map((p) => p.x)).toEqual([0, 5, 10, 10.5]);
	});
});
