import { describe, expect, it } from 'vitest';
import { anchoredScroll, clampScale, MAX_SCALE, pageTextItems, steppedScale, tintMatrix, type RawTextItem } from './viewer-math';

describe('zoom limits', () => {
	it.each([
		['below the minimum is raised to it', 0.3, 0.5, 0.5],
		['above the minimum stays', 0.8, 0.5, 0.8],
		['without a minimum (overlay) a small zoom stays', 0.3, null, 0.3],
		['never above the maximum', 40, 0.5, MAX_SCALE]
	])('%s', (_name, scale, min, expected) => {
		expect(clampScale(scale, min)).toBe(expected);
	});

	it('steps in and out by the same factor and stops at the minimum', () => {
		expect(steppedScale(1, 'in', 0.5)).toBe(1.2);
		expect(steppedScale(1.2, 'out', 0.5)).toBe(1);
		expect(steppedScale(0.55, 'out', 0.5)).toBe(0.5);
	});
});

describe('anchoredScroll', () => {
	const anchor = { x: 400, y: 300 };

	it('keeps the page point under the centre when the page doubles', () => {
		const before = { left: 10, top: 10, width: 800, height: 600 };
		const after = { left: 10, top: 10, width: 1600, height: 1200 };
		// The centre looks at page point (390, 290) before; at twice the size that is (780, 580).
		expect(anchoredScroll(before, after, { left: 0, top: 0 }, anchor)).toEqual({ left: 10 + 780 - 400, top: 10 + 580 - 300 });
	});

	it('keeps the point when the page box moves (a centred page getting wider than the frame)', () => {
		const before = { left: 200, top: 50, width: 400, height: 300 };
		const after = { left: 0, top: 50, width: 1200, height: 900 };
		const scroll = anchoredScroll(before, after, { left: 0, top: 0 }, { x: 300, y: 125 });
		// Page fraction under the anchor: x (300 - 200) / 400 = 0.25, y (125 - 50) / 300 = 0.25.
		expect(scroll.left + 300).toBeCloseTo(after.left + 0.25 * after.width);
		expect(scroll.top + 125).toBeCloseTo(after.top + 0.25 * after.height);
	});

	it('never scrolls before the start', () => {
		const box = { left: 0, top: 0, width: 800, height: 600 };
		expect(anchoredScroll(box, { ...box, width: 400, height: 300 }, { left: 0, top: 0 }, anchor)).toEqual({ left: 0, top: 0 });
	});
});

describe('pageTextItems', () => {
	// An unrotated A4 page of 595 × 842 points: PDF y grows upwards.
	const toPagePoint = (x: number, y: number): [number, number] => [x, 842 - y];

	it('places text from its transform, sizes it and scales it to the display', () => {
		const items = pageTextItems([{ str: 'A-101', transform: [12, 0, 0, 12, 100, 742], width: 40 }], toPagePoint, 2);
		expect(items).toEqual([{ text: 'A-101', x: 200, y: (100 - 12) * 2, width: 80, height: 1.2 * 12 * 2, fontSize: 24 }]);
	});

	it('takes the larger scale factor as the font size and estimates a missing width', () => {
		const [item] = pageTextItems([{ str: 'S-201', transform: [8, 0, 0, 10, 0, 842] }], toPagePoint, 1);
		expect(item!.fontSize).toBe(10);
		expect(item!.width).toBeCloseTo(0.55 * 5 * 10);
	});

	it('measures rotated text by the length of its scale vectors', () => {
		const [item] = pageTextItems([{ str: 'N', transform: [0, 9, -9, 0, 50, 50], width: 6 }], toPagePoint, 1);
		expect(item!.fontSize).toBe(9);
	});

	it.each([
		['blank text', { str: '   ', transform: [12, 0, 0, 12, 0, 0], width: 10 }],
		['empty text', { str: '', transform: [12, 0, 0, 12, 0, 0], width: 10 }],
		['zero size', { str: 'x', transform: [0, 0, 0, 0, 0, 0], width: 10 }],
		['no transform', { str: 'x', width: 10 }],
		['a marked-content entry', { type: 'beginMarkedContent' }]
	])('skips %s', (_name, item) => {
		expect(pageTextItems([item as RawTextItem], toPagePoint, 1)).toEqual([]);
	});
});

describe('tintMatrix', () => {
	// Applies the matrix to an RGB colour in 0..1.
	function apply(matrix: string, [r, g, b]: number[]): number[] {
		const m = matrix.split(' ').map(Number);
		return [0, 1, 2].map((row) => m[row * 5]! * r! + m[row * 5 + 1]! * g! + m[row * 5 + 2]! * b! + m[row * 5 + 4]!);
	}

	it.each([['#FF0000'], ['#0000FF'], ['#FF8800'], ['#8800ff']])('keeps white and turns black into %s', (colour) => {
		const matrix = tintMatrix(colour);
		const expected = [1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16) / 255);
		apply(matrix, [1, 1, 1]).forEach((value) => expect(value).toBeCloseTo(1, 3));
		apply(matrix, [0, 0, 0]).forEach((value, index) => expect(value).toBeCloseTo(expected[index]!, 3));
	});

	it('refuses what is not a colour', () => {
		expect(() => tintMatrix('red')).toThrow('Not a colour');
	});
});
