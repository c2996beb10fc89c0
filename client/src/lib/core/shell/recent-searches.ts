/**
 * The last few searches the signed-in user chose a result for, newest first, kept in local storage.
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

/**
 * The list is stored with the user it belongs to ({ user, searches }): a list left by someone else
 * on a shared computer is never shown.
 */
export function readRecentSearches(userId: string | null, store: KeyValueStore | null = defaultStore()): string[] {
	if (!userId) return [];
	try {
		const parsed: unknown = JSON.parse(store?.getItem(RECENT_SEARCHES_KEY) ?? 'null');
		if (typeof parsed !== 'object' || parsed === null) return [];
		const { user, searches } = parsed as { user?: unknown; searches?: unknown };
		if (user !== userId || !Array.isArray(searches)) return [];
		return searches.filter((item): item is string => typeof item === 'string').slice(0, RECENT_SEARCHES_LIMIT);
	} catch {
		return [];
	}
}

/** Stores `query` as the user's newest search and returns the new list; storage failures are ignored. */
export function rememberSearch(
	query: string,
	userId: string | null,
	store: KeyValueStore | null = defaultStore()
): string[] {
	const list = withRecentSearch(readRecentSearches(userId, store), query);
	if (!userId) return list;
	try {
		store?.setItem(RECENT_SEARCHES_KEY, JSON.stringify({ user: userId, searches: list }));
	} catch {
		// The list is a convenience; a full storage only means it is not kept.
	}
	return list;
}
