/**
 * Calibration and measurements. Lengths come from geometry.ts in page units (page width = 1), so
 * a calibration scale is page units per real unit. Without a calibration every value is 0: no
 * kind ever shows Infinity or NaN.
 */
import { pageDistance, pathLength, polygonArea, type PageSize } from './geometry';
import type { LengthUnit, Markup, MeasurementType, Point } from './markup-types';
import { LENGTH_UNITS } from './markup-types';

export interface Calibration {
	/** Page units per real unit; 0 = not calibrated. */
	scale: number;
	unit: LengthUnit;
}

export const UNCALIBRATED: Calibration = { scale: 0, unit: 'm' };

export type ParsedNumber = { ok: true; value: number } | { ok: false; error: string };

/** A typed length or depth: a plain decimal number. */
export function parseDecimal(text: string): number | null {
	const trimmed = text.trim();
	if (!/^-?(\d+\.?\d*|\.\d+)$/.test(trimmed)) return null;
	const value = Number(trimmed);
	return Number.isFinite(value) ? value : null;
}

export function parsePositive(text: string, what: string): ParsedNumber {
	const value = parseDecimal(text);
	if (value === null) return { ok: false, error: `${what} must be a number` };
	if (value <= 0) return { ok: false, error: `${what} must be greater than 0` };
	return { ok: true, value };
}

export function isLengthUnit(value: unknown): value is LengthUnit {
	return typeof value === 'string' && (LENGTH_UNITS as readonly string[]).includes(value);
}

/** The scale from a drawn line and the real length typed for it. */
export function calibrate(a: Point, b: Point, page: PageSize, lengthText: string, unit: LengthUnit): { ok: true; calibration: Calibration; length: number } | { ok: false; error: string } {
	const length = parsePositive(lengthText, 'Length');
	if (!length.ok) return length;
	const drawn = pageDistance(a, b, page);
	if (!(drawn > 0)) return { ok: false, error: 'Draw a longer line to calibrate' };
	return { ok: true, calibration: { scale: drawn / length.value, unit }, length: length.value };
}

function calibrated(calibration: Calibration): boolean {
	return Number.isFinite(calibration.scale) && calibration.scale > 0;
}

export function linearValue(points: readonly Point[], page: PageSize, calibration: Calibration): number {
	if (!calibrated(calibration) || points.length < 2) return 0;
	return pathLength(points, page, false) / calibration.scale;
}

export function perimeterValue(points: readonly Point[], page: PageSize, calibration: Calibration): number {
	if (!calibrated(calibration) || points.length < 2) return 0;
	return pathLength(points, page, true) / calibration.scale;
}

export function areaValue(points: readonly Point[], page: PageSize, calibration: Calibration): number {
	if (!calibrated(calibration)) return 0;
	return polygonArea(points, page) / (calibration.scale * calibration.scale);
}

/** Volume = area × depth; a depth of 0 or less is refused. */
export function volumeValue(
	points: readonly Point[],
	page: PageSize,
	calibration: Calibration,
	depthText: string
): { ok: true; value: number; area: number; depth: number } | { ok: false; error: string } {
	const depth = parsePositive(depthText, 'Depth');
	if (!depth.ok) return depth;
	const area = areaValue(points, page, calibration);
	return { ok: true, value: area * depth.value, area, depth: depth.value };
}

export function measurementValue(type: MeasurementType, points: readonly Point[], page: PageSize, calibration: Calibration): number {
	switch (type) {
		case 'distance':
			return linearValue(points, page, calibration);
		case 'perimeter':
			return perimeterValue(points, page, calibration);
		case 'area':
			return areaValue(points, page, calibration);
		case 'volume':
			return 0;
	}
}

/** 100 or more: one decimal; 10 or more: two; smaller: three. Non-finite values read 0. */
export function formatNumber(value: number): string {
	const v = Number.isFinite(value) ? value : 0;
	const abs = Math.abs(v);
	return v.toFixed(abs >= 100 ? 1 : abs >= 10 ? 2 : 3);
}

export function measurementLabel(type: MeasurementType, value: number, unit: string): string {
	const suffix = type === 'area' ? `${unit}²` : type === 'volume' ? `${unit}³` : unit;
	return `${formatNumber(value)} ${suffix}`;
}

export function calibrationLabel(length: number, unit: string): string {
	return `${length} ${unit} (cal.)`;
}

/** Label of a stored measurement markup (calibration lines carry their own). */
export function labelOf(markup: Pick<Markup, 'annotationData'>): string {
	const data = markup.annotationData;
	const unit = typeof data.measurementUnit === 'string' ? data.measurementUnit : 'm';
	if (typeof data.calibrationScale === 'number') return calibrationLabel(data.calibrationLength ?? 0, unit);
	return measurementLabel(data.measurementType ?? 'distance', Number(data.measurementValue ?? 0), unit);
}

export function isCalibrationMarkup(markup: Pick<Markup, 'annotationType' | 'annotationData'>): boolean {
	return markup.annotationType === 'measurement' && typeof markup.annotationData.calibrationScale === 'number';
}

/** On opening a document, the first saved calibration line with a positive scale sets the calibration. */
export function calibrationFrom(markups: readonly Pick<Markup, 'annotationType' | 'annotationData'>[]): Calibration {
	for (const markup of markups) {
		if (!isCalibrationMarkup(markup)) continue;
		const scale = Number(markup.annotationData.calibrationScale);
		if (Number.isFinite(scale) && scale > 0) {
			const unit = markup.annotationData.measurementUnit;
			return { scale, unit: isLengthUnit(unit) ? unit : 'm' };
		}
	}
	return UNCALIBRATED;
}

/** A new count's number: one more than the highest count on that page, so deleting never repeats one. */
export function nextCountNumber(markups: readonly Pick<Markup, 'annotationType' | 'pageNumber' | 'annotationData'>[], page: number): number {
	let highest = 0;
	for (const markup of markups) {
		if (markup.annotationType !== 'count' || markup.pageNumber !== page) continue;
		const n = Number(markup.annotationData.countNumber);
		if (Number.isFinite(n) && n > highest) highest = n;
	}
	return highest + 1;
}
