/**
 * The user's favourites: pages inside the interface kept under a name.
 */
import { errorText, getJson, listIn, sendJson, withQuery, type CallOutcome } from './service-calls';
import type { Favourite } from '$lib/core/identity';

export interface FavouriteDraft {
	name: string;
	url: string;
	description: string;
}

export interface FavouriteCalls {
	list: () => Promise<CallOutcome>;
	add: (draft: FavouriteDraft) => Promise<CallOutcome>;
	remove: (id: string) => Promise<CallOutcome>;
}

const serviceCalls: FavouriteCalls = {
	list: () => getJson('/api/favorites'),
	add: (draft) => sendJson('POST', '/api/favorites', draft),
	remove: (id) => sendJson('DELETE', withQuery('/api/favorites', { id }))
};

/**
 * Whether a favourite's address is a page of this interface. Only those are followed: an address
 * such as "//elsewhere" or "https://..." would leave the application.
 */
export function isInterfacePath(url: string): boolean {
	return url.startsWith('/') && !url.startsWith('//') && !url.startsWith('/\\');
}

export type FavouriteResult = { ok: true; notice: string } | { ok: false; notice: string };

function failureOf(outcome: CallOutcome, fallback: string): string {
	return errorText(outcome.answer, fallback);
}

export class FavouriteList {
	items = $state<Favourite[]>([]);
	status = $state<'idle' | 'loading' | 'loaded' | 'failed'>('idle');
	readonly #calls: FavouriteCalls;

	constructor(calls: FavouriteCalls = serviceCalls) {
		this.#calls = calls;
	}

	async load(): Promise<FavouriteResult> {
		this.status = 'loading';
		const outcome = await this.#calls.list();
		if (!outcome.ok) {
			this.status = 'failed';
			return { ok: false, notice: failureOf(outcome, 'Failed to load favourites') };
		}
		this.items = listIn<Favourite>(outcome.answer, 'data', 'favorites');
		this.status = 'loaded';
		return { ok: true, notice: '' };
	}

	async add(draft: FavouriteDraft): Promise<FavouriteResult> {
		const cleaned = { name: draft.name.trim(), url: draft.url.trim(), description: draft.description.trim() };
		if (cleaned.name === '' || cleaned.url === '') return { ok: false, notice: 'Name and URL are required' };
		const outcome = await this.#calls.add(cleaned);
		if (!outcome.ok) return { ok: false, notice: failureOf(outcome, 'Failed to add favourite') };
		const added = outcome.answer?.data;
		if (added && typeof added === 'object' && typeof (added as Favourite).id === 'string') {
			this.items = [...this.items, added as Favourite];
		} else {
			// The service accepted it without echoing the record: read the list again.
			await this.load();
		}
		return { ok: true, notice: 'Favourite added successfully' };
	}

	async remove(id: string): Promise<FavouriteResult> {
		const outcome = await this.#calls.remove(id);
		if (!outcome.ok) return { ok: false, notice: failureOf(outcome, 'Failed to delete favourite') };
		this.items = this.items.filter((item) => item.id !== id);
		return { ok: true, notice: 'Favourite deleted successfully' };
	}
}
