/**
 * Global search (Ctrl/Cmd+K): waits until the user pauses typing, then searches the service, or on
 * the personal settings pages the fixed list of settings pages.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';
import {
	categoryLabel,
	categoryOrder,
	searchSettingsEntries,
	type SearchHit
} from './search-catalogue';
import { contextBase, type RouteIds, type ShellContext } from './context';

export const SEARCH_MIN_LENGTH = 2;
export const SEARCH_DEBOUNCE_MS = 300;

export interface SearchScope {
	organisationId: string | null;
	projectId: string | null;
	/** The personal settings pages search their own entries instead of the service. */
	settingsPage: boolean;
}

export interface SearchGroup {
	key: string;
	label: string;
	hits: SearchHit[];
}

function isHit(value: unknown): value is SearchHit {
	if (typeof value !== 'object' || value === null) return false;
	const { id, title, url } = value as Record<string, unknown>;
	return (typeof id === 'string' || typeof id === 'number') && typeof title === 'string' && typeof url === 'string';
}

/** Well-formed hits with string ids, each id once: the list is keyed by id. */
function usableHits(hits: unknown): SearchHit[] {
	if (!Array.isArray(hits)) return [];
	const seen = new Set<string>();
	const usable: SearchHit[] = [];
	for (const hit of hits.filter(isHit)) {
		const id = String(hit.id);
		if (seen.has(id)) continue;
		seen.add(id);
		usable.push({ ...hit, id });
	}
	return usable;
}

/** The service's category -> hits object as labelled groups in the fixed category order. */
export function groupResults(results: unknown): SearchGroup[] {
	if (typeof results !== 'object' || results === null) return [];
	return Object.entries(results as Record<string, unknown>)
		.map(([key, hits]) => ({ key, label: categoryLabel(key), hits: usableHits(hits) }))
		.filter((group) => group.hits.length > 0)
		.sort((a, b) => categoryOrder(a.key) - categoryOrder(b.key));
}

/** Where choosing a hit goes: its URL inside the current organisation or project. */
export function hitHref(hit: Pick<SearchHit, 'url'>, context: ShellContext, ids: RouteIds): string {
	const url = hit.url.startsWith('/') ? hit.url : `/${hit.url}`;
	return contextBase(context, ids) + url;
}

export type RemoteSearch = (query: string, scope: SearchScope) => Promise<unknown>;

const searchAnswer = z.looseObject({ results: z.unknown() });

/** Asks the service; a failure throws so the caller keeps what it showed. */
export const searchService: RemoteSearch = async (query, scope) => {
	const params = new URLSearchParams({ q: query, organisationId: scope.organisationId ?? '' });
	if (scope.projectId) params.set('projectId', scope.projectId);
	const found = await call(`/api/search?${params}`, searchAnswer, { failure: 'Search failed' });
	if (!found.ok) throw new Error(`search answered ${found.status}: ${found.error}`);
	return found.value.results;
};

export class GlobalSearch {
	query = $state('');
	groups = $state<SearchGroup[]>([]);
	searching = $state(false);
	/** Whether the shown groups answer the current query (so an empty list means "no results"). */
	answered = $state(false);

	#timer: ReturnType<typeof setTimeout> | null = null;
	#generation = 0;

	constructor(
		private readonly remote: RemoteSearch = searchService,
		private readonly delayMs = SEARCH_DEBOUNCE_MS
	) {}

	setQuery(value: string, scope: SearchScope): void {
		this.query = value;
		this.#cancelPending();
		const term = value.trim();
		if (term.length < SEARCH_MIN_LENGTH) {
			this.groups = [];
			this.searching = false;
			this.answered = false;
			return;
		}
		this.answered = false;
		this.#timer = setTimeout(() => {
			this.#timer = null;
			void this.#run(term, scope);
		}, this.delayMs);
	}

	clear(): void {
		this.#cancelPending();
		this.query = '';
		this.groups = [];
		this.searching = false;
		this.answered = false;
	}

	#cancelPending(): void {
		this.#generation += 1;
		if (this.#timer) clearTimeout(this.#timer);
		this.#timer = null;
	}

	async #run(term: string, scope: SearchScope): Promise<void> {
		const generation = this.#generation;
		if (scope.settingsPage) {
			this.groups = groupResults({ settings: searchSettingsEntries(term) });
			this.answered = true;
			return;
		}
		this.searching = true;
		try {
			const results = await this.remote(term, scope);
			if (generation !== this.#generation) return;
			this.groups = groupResults(results);
			this.answered = true;
		} catch (error) {
			// The previous results stay; a search box that empties on a hiccup is worse.
			console.warn('[shell] search failed:', error);
		} finally {
			if (generation === this.#generation) this.searching = false;
		}
	}
}
