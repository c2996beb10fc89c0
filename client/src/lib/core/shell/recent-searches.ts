/**
 * The last few searches a user chose a result for, newest first, kept in local storage.
 */

export const RECENT_SEARCHES_KEY = 'sidebar-search-recent';
export const RECENT_SEARCHES_LIMIT = 5;

/** The list after `query` was used: moved to the front, no repeats, at most five. */
export function withRecentSearch(list: readonly string[], query: string): string[] {
	const term = query.trim();
	if (term === '') return [...list];
	return [term, ...list.filter((item) => item !== term)].slice(0, RECENT_SEARCHES_LIMIT);
}

type KeyValueStore = Pick<Storage, 'getItem' | 'setItem'>;

function defaultStore(): KeyValueStore | null {
	try {
		return typeof localStorage === 'undefined' ? null : localStorage;
	} catch {
		return null;
	}
}

export function readRecentSearches(store: KeyValueStore | null = defaultStore()): string[] {
	try {
		const parsed: unknown = JSON.parse(store?.getItem(RECENT_SEARCHES_KEY) ?? '[]');
		if (!Array.isArray(parsed)) return [];
		return parsed.filter((item): item is string => typeof item === 'string').slice(0, RECENT_SEARCHES_LIMIT);
	} catch {
		return [];
	}
}

/** Stores `query` as the newest search and returns the new list; storage failures are ignored. */
export function rememberSearch(query: string, store: KeyValueStore | null = defaultStore()): string[] {
	const list = withRecentSearch(readRecentSearches(store), query);
	try {
		store?.setItem(RECENT_SEARCHES_KEY, JSON.stringify(list));
	} catch {
		// The list is a convenience; a full storage only means it is not kept.
	}
	return list;
}
