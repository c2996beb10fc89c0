import { describe, expect, it } from 'vitest';
import { pinRoute } from './pin-routes';
import { KIND_COLOURS, nextOverlayColour } from './markup-defaults';

describe('pin targets', () => {
	it.each([
		{ type: 'document', id: 'd1', want: '/o1/p1/documents/d1' },
		{ type: 'method_statement', id: 'm 2', want: '/o1/p1/method-statements/m%202' },
		{ type: 'observation', id: '../../admin', want: '/o1/p1/observations/..%2F..%2Fadmin' },
		{ type: 'document', id: '..', want: null },
		{ type: 'document', id: '', want: null },
		{ type: 'constructor', id: 'x', want: null },
		{ type: '../admin', id: 'x', want: null },
		{ type: 'document', id: 42, want: null }
	])('$type / $id → $want', ({ type, id, want }) => {
		expect(pinRoute('o1', 'p1', type, id)).toBe(want);
	});
});

describe('overlay layer colours', () => {
	it.each([
		{ count: 0, want: '#0000FF' },
		{ count: 6, want: '#8800FF' },
		{ count: 7, want: '#0000FF' },
		{ count: 9, want: '#FFFF00' }
	])('after $count overlays the next is $want', ({ count, want }) => {
		expect(nextOverlayColour(count)).toBe(want);
	});

	it('calibration lines have their own colour', () => {
		expect(KIND_COLOURS.calibration).toBe('#FF6600');
	});
});

import { moved } from './overlays.svelte';
describe('reordering overlay layers', () => {
	it.each([
		{ from: 0, to: 2, want: ['b', 'c', 'a'] },
		{ from: 2, to: 0, want: ['c', 'a', 'b'] },
		{ from: 1, to: 1, want: ['a', 'b', 'c'] },
		{ from: 5, to: 0, want: ['a', 'b', 'c'] }
	])('$from → $to', ({ from, to, want }) => {
		expect(moved(['a', 'b', 'c'], from, to)).toEqual(want);
	});
});
