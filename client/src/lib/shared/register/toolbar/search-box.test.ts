import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SearchBoxState, SEARCH_BLUR_CLOSE_MS } from './search-box.svelte';

describe('the search box', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	function box(initial = '') {
		const applied: string[] = [];
		return { box: new SearchBoxState(initial, (text) => applied.push(text)), applied };
	}

	it('opens on the address search and filters on every keystroke', () => {
		expect(box('abc').box.open).toBe(true);
		const { box: subject, applied } = box();
		expect(subject.open).toBe(false);
		subject.show();
		subject.input('a');
		subject.input('ab');
		expect(applied).toEqual(['a', 'ab']);
	});

	it.each([
		['empty: closes after the delay', '', false],
		['with text: stays open', 'pump', true]
	])('losing the focus %s', (_name, text, stillOpen) => {
		const { box: subject } = box();
		subject.show();
		if (text) subject.input(text);
		subject.blur();
		vi.advanceTimersByTime(SEARCH_BLUR_CLOSE_MS - 1);
		expect(subject.open).toBe(true);
		vi.advanceTimersByTime(1);
		expect(subject.open).toBe(stillOpen);
	});

	it('stays open when the focus comes back (its clear button) before the delay runs out', () => {
		const { box: subject } = box('x');
		subject.clear();
		subject.blur();
		subject.focus();
		vi.advanceTimersByTime(SEARCH_BLUR_CLOSE_MS * 2);
		expect(subject.open).toBe(true);
	});

	it('Escape empties the box, removes the search and closes', () => {
		const { box: subject, applied } = box('abc');
		subject.escape();
		expect([subject.open, subject.text, applied]).toEqual([false, '', ['']]);
	});

	it('follows a search set elsewhere, opening for text', () => {
		const { box: subject, applied } = box();
		subject.follow('from a view');
		expect([subject.open, subject.text]).toEqual([true, 'from a view']);
		subject.follow('');
		expect(subject.text).toBe('');
		expect(applied).toEqual([]);
	});
});
