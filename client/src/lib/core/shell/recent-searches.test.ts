import { describe, expect, it } from 'vitest';
import { readRecentSearches, rememberSearch, RECENT_SEARCHES_KEY, withRecentSearch } from './recent-searches';

describe('withRecentSearch', () => {
	it.each([
		['puts a new query first', ['b', 'c'], 'a', ['a', 'b', 'c']],
		['moves a repeated query to the front', ['a', 'b', 'c'], 'c', ['c', 'a', 'b']],
		['keeps five at most', ['1', '2', '3', '4', '5'], '6', ['6', '1', '2', '3', '4']],
		['trims the query', ['a'], '  b ', ['b', 'a']],
		['ignores a blank query', ['a'], '   ', ['a']]
	])('%s', (_case, list, query, expected) => {
		expect(withRecentSearch(list, query)).toEqual(expected);
	});
});

function memoryStore(initial?: string) {
	const data = new Map<string, string>(initial === undefined ? [] : [[RECENT_SEARCHES_KEY, initial]]);
	return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), data };
}

describe('stored recent searches', () => {
	it('round-trips through the store', () => {
		const store = memoryStore();
		rememberSearch('permit', store);
		rememberSearch('crane', store);
		expect(readRecentSearches(store)).toEqual(['crane', 'permit']);
	});

	it.each([
		['{broken', []],
		['{"a":1}', []],
		['[1, "x"]', ['x']]
	])('reads %s as a clean list', (raw, expected) => {
		expect(readRecentSearches(memoryStore(raw))).toEqual(expected);
	});

	it('ignores a store that refuses writes', () => {
		const store = { getItem: () => null, setItem: () => { throw new Error('full'); } };
		expect(rememberSearch('x', store)).toEqual(['x']);
	});
});
