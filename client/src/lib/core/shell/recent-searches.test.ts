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
	it('round-trips through the store for the same user only', () => {
		const store = memoryStore();
		rememberSearch('permit', 'u1', store);
		rememberSearch('crane', 'u1', store);
		expect(readRecentSearches('u1', store)).toEqual(['crane', 'permit']);
		expect(readRecentSearches('u2', store)).toEqual([]);
		expect(readRecentSearches(null, store)).toEqual([]);
		// The next user starts afresh and replaces the list.
		expect(rememberSearch('scaffold', 'u2', store)).toEqual(['scaffold']);
		expect(readRecentSearches('u1', store)).toEqual([]);
	});

	it.each([
		['{broken', []],
		['{"a":1}', []],
		// A list without its owner (as kept before lists were per user) belongs to nobody.
		['["crane"]', []],
		['{"user":"u1","searches":[1, "x"]}', ['x']],
		['{"user":"u2","searches":["x"]}', []]
	])('reads %s as a clean list', (raw, expected) => {
		expect(readRecentSearches('u1', memoryStore(raw))).toEqual(expected);
	});

	it('ignores a store that refuses writes', () => {
		const store = { getItem: () => null, setItem: () => { throw new Error('full'); } };
		expect(rememberSearch('x', 'u1', store)).toEqual(['x']);
	});
});
