/**
 * Shows service files (avatars, logos, thumbnails, previews) from object URLs. A service URL in
 * `src` would be loaded by the engine without the host's session cookies, so every such file is
 * fetched through the service layer instead and handed to the element as a local blob URL.
 */
import type { Action } from 'svelte/action';
import { fetchFile } from './service';

interface CacheEntry {
	url: Promise<string>;
	users: number;
}

type BlobFetcher = (path: string) => Promise<Blob>;


function isLocalUrl(path: string): boolean {
	return path.startsWith('blob:') || path.startsWith('data:');
}

/**
 * Object URLs by service path. Entries in use are kept; once nobody uses an entry it stays for a
 * while (the same avatar tends to come back on the next page) and the oldest idle ones are revoked.
 */
export class ObjectUrlCache {
	readonly #entries = new Map<string, CacheEntry>();

	constructor(
		private readonly maxIdle: number,
		private readonly fetchBlob: BlobFetcher = (path) => fetchFile(path)
	) {}

	/** An object URL for `path`; concurrent requests for the same path share one download. */
	acquire(path: string): Promise<string> {
		if (isLocalUrl(path)) return Promise.resolve(path);
		const known = this.#entries.get(path);
		if (known) {
			// Re-inserting keeps the map ordered from least to most recently used.
			this.#entries.delete(path);
			this.#entries.set(path, known);
			known.users += 1;
			return known.url;
		}
		const entry: CacheEntry = {
			url: this.fetchBlob(path).then((blob) => URL.createObjectURL(blob)),
			users: 1
		};
		this.#entries.set(path, entry);
		// A failed download is not remembered: the next request tries again.
		entry.url.catch(() => {
			if (this.#entries.get(path) === entry) this.#entries.delete(path);
		});
		return entry.url;
	}

	/** Ends one use of `path` started by `acquire`. */
	release(path: string): void {
		const entry = this.#entries.get(path);
		if (!entry) return;
		entry.users = Math.max(0, entry.users - 1);
		this.#revokeOldestIdle();
	}

	/** Revokes everything, e.g. at sign-out, so no file of the previous user stays addressable. */
	clear(): void {
		for (const entry of this.#entries.values()) this.#revoke(entry);
		this.#entries.clear();
	}

	#revokeOldestIdle(): void {
		const idle = [...this.#entries].filter(([, entry]) => entry.users === 0);
		for (const [path, entry] of idle.slice(0, Math.max(0, idle.length - this.maxIdle))) {
			this.#entries.delete(path);
			this.#revoke(entry);
		}
	}

	#revoke(entry: CacheEntry): void {
		entry.url.then((url) => URL.revokeObjectURL(url), () => {});
	}
}

export const serviceFiles = new ObjectUrlCache(32);

/**
 * `<img use:serviceSrc={avatarPath}>`: loads the service file and sets it as the element's `src`,
 * following changes of the path and releasing the file when the element goes away.
 */
export const serviceSrc: Action<HTMLElement & { src: string }, string | null | undefined> = (
	node,
	initialPath
) => {
	let shownPath: string | null = null;
	let generation = 0;

	const show = (path: string | null | undefined) => {
		const next = path || null;
		if (next === shownPath) return;
		if (shownPath) serviceFiles.release(shownPath);
		shownPath = next;
		const mine = ++generation;
		node.removeAttribute('src');
		if (!next) return;
		serviceFiles.acquire(next).then(
			(url) => {
				if (mine === generation) node.src = url;
			},
			(error: unknown) => console.warn('[object-url.ts] file not shown:', error)
		);
	};

	show(initialPath);
	return {
		update: show,
		destroy() {
			generation += 1;
			if (shownPath) serviceFiles.release(shownPath);
			shownPath = null;
		}
	};
};
