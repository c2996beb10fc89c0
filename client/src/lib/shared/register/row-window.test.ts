import { describe, expect, it } from 'vitest';
import { OVERSCAN, visibleSlice } from './row-window';

describe('the rows drawn', () => {
	it.each([
		// count, scrollTop, viewport, start, end
		['a short page is drawn whole', 10, 0, 400, 0, 10],
		['the top of a long page', 500, 0, 410, 0, 10 + OVERSCAN],
		['the middle of a long page', 500, 4100, 410, 100 - OVERSCAN, 110 + OVERSCAN],
		['the bottom of a long page', 500, 500 * 41 - 410, 410, 490 - OVERSCAN, 500],
		['a scroll past the end after rows went away', 20, 100_000, 410, 20, 20],
		['no rows', 0, 0, 410, 0, 0]
	])('%s', (_, count, scrollTop, viewport, start, end) => {
		const slice = visibleSlice(count, scrollTop, viewport, 41);
		expect([slice.start, slice.end]).toEqual([start, end]);
		// The spacers and the drawn rows always add up to the full height.
		expect(slice.before + (slice.end - slice.start) * 41 + slice.after).toBe(count * 41);
	});

	it('draws a first screenful before the view has a height', () => {
		const slice = visibleSlice(500, 0, 0, 41);
		expect(slice.end).toBeGreaterThan(20);
		expect(slice.end).toBeLessThan(500);
	});
});
