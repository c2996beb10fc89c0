import { describe, expect, it } from 'vitest';
import { historyIndexOf, ScrollMemory, SCROLL_MEMORY_LIMIT } from './scroll-memory';

describe('ScrollMemory', () => {
	it.each([
		['a link starts at the top', 'link', 1, 0],
		['going to a page in code starts at the top', 'goto', 1, 0],
		['back returns to where the page was left', 'popstate', 1, 640],
		['back to a page never scrolled starts at the top', 'popstate', 2, 0],
		['an entry the router did not number starts at the top', 'popstate', null, 0]
	] as const)('%s', (_case, type, index, expected) => {
		const memory = new ScrollMemory();
		memory.save(1, 640);
		memory.save(null, 999);
		expect(memory.positionAfter(type, index)).toBe(expected);
	});

	it('forgets the oldest entries beyond its limit', () => {
		const memory = new ScrollMemory();
		for (let index = 0; index <= SCROLL_MEMORY_LIMIT; index += 1) memory.save(index, 10 + index);
		expect(memory.positionAfter('popstate', 0)).toBe(0);
		expect(memory.positionAfter('popstate', SCROLL_MEMORY_LIMIT)).toBe(10 + SCROLL_MEMORY_LIMIT);
	});

	it.each([
		[{ 'sveltekit:history': 3 }, 3],
		[{ 'sveltekit:history': '3' }, null],
		[null, null],
		['x', null]
	])('reads the history index of %j', (state, expected) => {
		expect(historyIndexOf(state)).toBe(expected);
	});
});
