import { describe, expect, it } from 'vitest';
import { clampRange, sliderTrack } from './slider-track';

describe('the numeric slider track', () => {
	it.each([
		['a spread of whole steps stays as it is', { min: 0, max: 100, step: 1 }, 100],
		['the largest value between two stops: the track reaches the next stop', { min: 1, max: 300, step: 10 }, 301],
		['one value only', { min: 250, max: 250, step: 1 }, 250],
		['fractional values', { min: 0.5, max: 3.2, step: 1 }, 3.5]
	])('%s', (_name, range, trackMax) => {
		expect(sliderTrack(range).max).toBeCloseTo(trackMax);
	});

	it.each([
		['the far stop gives the largest value', [1, 301], [1, 300]],
		['handles passed over each other are put in order', [200, 51], [51, 200]],
		['a value below the smallest is brought up', [-5, 20], [1, 20]]
	])('%s', (_name, handles, chosen) => {
		expect(clampRange(handles, { min: 1, max: 300, step: 10 })).toEqual(chosen);
	});
});
