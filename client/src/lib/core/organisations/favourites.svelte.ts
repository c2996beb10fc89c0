/**
 * The user's favourites: pages inside the interface kept under a name.
 */
import { z } from 'zod';
import { call, serviceAnswer } from '$lib/core/service';
import { favourite, type Favourite } from '$lib/core/identity';

export interface FavouriteDraft {
	name: string;
	url: string;
	description: string;
}

/** The list comes as `data` or as `favorites`. */
const favouriteList = z
	.looseObject({ data: z.array(favourite).optional(), favorites: z.array(favourite).optional() })
	.transform((answer) => answer.data ?? answer.favorites ?? []);

/** An added favourite's record, when the service echoes it. */
const addedFavourite = z.looseObject({ data: favourite.optional().catch(undefined) });

/**
 * Whether a favourite's address is a page of this interface. Only those are followed: an address
 * such as "//elsewhere" or "https://..." would leave the application.
 */
export function isInterfacePath(url: string): boolean {
	return url.startsWith('/') && !url.startsWith('//') && !url.startsWith('/\\');
}

export type FavouriteResult = { ok: true; notice: string } | { ok: false; notice: string };

export class FavouriteList {
	items = $state<Favourite[]>([]);
	status = $state<'idle' | 'loading' | 'loaded' | 'failed'>('idle');
	async load(): Promise<FavouriteResult> {
		this.status = 'loading';
		const listed = await call('/api/favorites', favouriteList, { failure: 'Failed to load favourites' });
		if (!listed.ok) {
			this.status = 'failed';
			return { ok: false, notice: listed.error };
		}
		this.items = listed.value;
		this.status = 'loaded';
		return { ok: true, notice: '' };
	}

	async add(draft: FavouriteDraft): Promise<FavouriteResult> {
		const cleaned = { name: draft.name.trim(), url: draft.url.trim(), description: draft.description.trim() };
		if (cleaned.name === '' || cleaned.url === '') return { ok: false, notice: 'Name and URL are required' };
		const added = await call('/api/favorites', addedFavourite, { method: 'POST', json: cleaned, failure: 'Failed to add favourite' });
		if (!added.ok) return { ok: false, notice: added.error };
		const record: Favourite | undefined = added.value.data;
		if (record) {
			this.items = [...this.items, record];
		} else {
			// The service accepted it without echoing the record: read the list again.
			await this.load();
		}
		return { ok: true, notice: 'Favourite added successfully' };
	}

	async remove(id: string): Promise<FavouriteResult> {
		const removed = await call('/api/favorites', serviceAnswer, {
			method: 'DELETE',
			query: { id },
			failure: 'Failed to delete favourite'
		});
		if (!removed.ok) return { ok: false, notice: removed.error };
		this.items = this.items.filter((item) => item.id !== id);
		return { ok: true, notice: 'Favourite deleted successfully' };
	}
}
