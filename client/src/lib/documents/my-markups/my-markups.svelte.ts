/**
 * The My Markups page's state: filters, the search answer, and the reload 250 ms after the last
 * filter change (an older answer arriving late never replaces a newer one).
 */
import { call } from '$lib/core/service';
import { DEFAULT_SEARCH, searchAnswerSchema, searchPath, type SearchAnswer, type SearchFilters } from './my-markups';

export const RELOAD_DELAY_MS = 250;

export class MyMarkupsState {
	filters = $state<SearchFilters>({ ...DEFAULT_SEARCH });
	answer = $state<SearchAnswer | null>(null);
	loading = $state(false);
	error = $state<string | null>(null);
	#timer: ReturnType<typeof setTimeout> | null = null;
	#request = 0;
	readonly #organisationId: string;
	readonly #projectId: string;

	constructor(organisationId: string, projectId: string) {
		this.#organisationId = organisationId;
		this.#projectId = projectId;
	}

	/** Call after any filter change. */
	changed(): void {
		if (this.#timer) clearTimeout(this.#timer);
		this.#timer = setTimeout(() => void this.load(), RELOAD_DELAY_MS);
	}

	async load(): Promise<void> {
		this.#timer = null;
		const request = ++this.#request;
		this.loading = true;
		const result = await call(searchPath(this.#organisationId, this.#projectId, this.filters), searchAnswerSchema, { failure: 'Failed to load markups' });
		if (request !== this.#request) return;
		this.loading = false;
		if (result.ok) {
			this.answer = result.value;
			this.error = null;
		} else {
			this.error = result.status ? `Failed to load markups (${result.status})` : result.error;
		}
	}

	dispose(): void {
		if (this.#timer) clearTimeout(this.#timer);
	}
}
