import { describe, expect, it } from 'vitest';
import type { Markup } from './markup-types';
import {
	UNCALIBRATED,
	areaValue,
	calibrate,
	calibrationFrom,
	formatNumber,
	labelOf,
	linearValue,
	measurementLabel,
	nextCountNumber,
	perimeterValue,
	volumeValue
} from './measurement';

// A1 landscape in points; the drawing's 10 m scale bar is 0.25 of the page width long.
const PAGE = { width: 2384, height: 1684 };
const k = PAGE.height / PAGE.width;
const cal = calibrate({ x: 0.1, y: 0.9 }, { x: 0.35, y: 0.9 }, PAGE, '10', 'm');
if (!cal.ok) throw new Error('calibration refused');
const calibration = cal.calibration;
/** A fraction point `mx` metres right and `my` metres down from the origin, on this sheet. */
const at = (mx: number, my: number) => ({ x: 0.1 + mx * 0.025, y: 0.1 + (my * 0.025) / k });

describe('measuring after calibrating on a landscape sheet', () => {
	it.each([
		{ name: 'horizontal twice the bar', points: [at(0, 0), at(20, 0)], want: '20.00 m' },
		{ name: 'vertical 20 m', points: [at(0, 0), at(0, 20)], want: '20.00 m' },
		{ name: 'vertical 4 m', points: [at(0, 0), at(0, 4)], want: '4.000 m' },
		{ name: 'polyline 3 m then 4 m', points: [at(0, 0), at(3, 0), at(3, 4)], want: '7.000 m' }
	])('linear: $name', ({ points, want }) => {
		expect(measurementLabel('distance', linearValue(points, PAGE, calibration), 'm')).toBe(want);
	});

	const rect = [at(0, 0), at(3, 0), at(3, 4), at(0, 4)];
	it('a 3 × 4 m rectangle has 12.00 m² and a 14.00 m perimeter', () => {
		expect(measurementLabel('area', areaValue(rect, PAGE, calibration), 'm')).toBe('12.00 m²');
		expect(measurementLabel('perimeter', perimeterValue(rect, PAGE, calibration), 'm')).toBe('14.00 m');
	});

	it('volume is area × depth', () => {
		const v = volumeValue(rect, PAGE, calibration, '2.5');
		expect(v.ok && measurementLabel('volume', v.value, 'm')).toBe('30.00 m³');
	});
});

describe('refusals and the uncalibrated state', () => {
	it.each(['0', '-1', 'abc', '', '1e3', '2,5'])('volume depth %j is refused', (depth) => {
		expect(volumeValue([at(0, 0), at(1, 0), at(1, 1)], PAGE, calibration, depth).ok).toBe(false);
	});

	it.each(['0', '-10', 'ten', ' '])('calibration length %j is refused', (length) => {
		expect(calibrate({ x: 0, y: 0 }, { x: 0.5, y: 0 }, PAGE, length, 'm').ok).toBe(false);
	});

	it('a calibration line of no length is refused rather than giving a zero scale', () => {
		expect(calibrate({ x: 0.2, y: 0.2 }, { x: 0.2, y: 0.2 }, PAGE, '10', 'm').ok).toBe(false);
	});

	const outline = [at(0, 0), at(3, 0), at(3, 4)];
	it.each([
		{ name: 'linear', value: () => linearValue(outline, PAGE, UNCALIBRATED) },
		{ name: 'perimeter', value: () => perimeterValue(outline, PAGE, UNCALIBRATED) },
		{ name: 'area', value: () => areaValue(outline, PAGE, UNCALIBRATED) },
		{ name: 'volume', value: () => (volumeValue(outline, PAGE, UNCALIBRATED, '2') as { value: number }).value }
	])('$name is 0 without calibration', ({ value }) => {
		expect(value()).toBe(0);
	});
});

describe('labels', () => {
	it.each([
		{ v: 1234.56, want: '1234.6' },
		{ v: 100, want: '100.0' },
		{ v: 99.999, want: '100.00' },
		{ v: 10, want: '10.00' },
		{ v: 9.99951, want: '10.000' },
		{ v: 0.1234, want: '0.123' },
		{ v: Number.POSITIVE_INFINITY, want: '0.000' },
		{ v: Number.NaN, want: '0.000' }
	])('$v reads $want', ({ v, want }) => {
		expect(formatNumber(v)).toBe(want);
	});

	it.each([
		{ data: { measurementType: 'area', measurementValue: 12, measurementUnit: 'm' }, want: '12.00 m²' },
		{ data: { measurementType: 'volume', measurementValue: 0.5, measurementUnit: 'ft' }, want: '0.500 ft³' },
		{ data: { measurementType: 'distance', calibrationScale: 0.025, calibrationLength: 10, measurementUnit: 'm' }, want: '10 m (cal.)' }
	])('stored markup reads $want', ({ data, want }) => {
		expect(labelOf({ annotationData: data as Markup['annotationData'] })).toBe(want);
	});
});

const markup = (annotationType: Markup['annotationType'], pageNumber: number, annotationData: Markup['annotationData']) =>
	({ annotationType, pageNumber, annotationData }) as Pick<Markup, 'annotationType' | 'pageNumber' | 'annotationData'>;

describe('counts and saved calibration', () => {
	it.each([
		{ name: 'empty page', list: [], want: 1 },
		// Counts 1 and 3 left after deleting 2: the next is 4, never a second 3.
		{ name: 'after a deletion', list: [markup('count', 1, { countNumber: 1 }), markup('count', 1, { countNumber: 3 })], want: 4 },
		{ name: 'other pages ignored', list: [markup('count', 2, { countNumber: 9 }), markup('count', 1, { countNumber: 2 })], want: 3 },
		{ name: 'other kinds ignored', list: [markup('rectangle', 1, { countNumber: 7 })], want: 1 }
	])('$name → $want', ({ list, want }) => {
		expect(nextCountNumber(list, 1)).toBe(want);
	});

	it('the first calibration line with a positive scale sets the calibration', () => {
		const list = [
			markup('measurement', 1, { measurementType: 'distance', measurementValue: 3 }),
			markup('measurement', 1, { calibrationScale: 0, measurementUnit: 'ft' }),
			markup('measurement', 1, { calibrationScale: 0.02, measurementUnit: 'cm' }),
			markup('measurement', 1, { calibrationScale: 0.05, measurementUnit: 'm' })
		];
		expect(calibrationFrom(list)).toEqual({ scale: 0.02, unit: 'cm' });
		expect(calibrationFrom(list.slice(0, 2))).toEqual(UNCALIBRATED);
	});
});
