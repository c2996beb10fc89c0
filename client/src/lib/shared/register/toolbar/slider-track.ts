/**
 * The numeric filter's slider snaps its handles to min + k × step. When the spread is not a whole
 * number of steps the largest value would lie between two stops and could never be chosen, so the
 * track runs on to the next stop and the chosen ends are brought back within the values.
 */
import type { SliderRange } from '../engine';

export function sliderTrack(range: SliderRange): SliderRange {
	const steps = Math.ceil((range.max - range.min) / range.step - 1e-9);
	return { ...range, max: range.min + Math.max(steps, 0) * range.step };
}

/** The two handles as an ordered [min, max] within the column's values. */
export function clampRange(values: readonly number[], range: SliderRange): [number, number] {
	const within = (value: number) => Math.min(Math.max(value, range.min), range.max);
	const [a = range.min, b = range.max] = values;
	return [within(Math.min(a, b)), within(Math.max(a, b))];
}
