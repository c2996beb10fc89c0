/**
 * A tile's thumbnail: fetched through the object-URL cache (the service wants the session the host
 * holds), tried twice, then given up for the file-type icon.
 */
import { previewServiceFile, releasePreview } from '$lib/shared/storage/show';

export const THUMBNAIL_TRIES = 2;

export class TileThumbnail {
	url = $state<string | null>(null);
	failed = $state(false);
	#path: string | null = null;
	#held = false;

	/** Starts loading `path` (null: no thumbnail for this file). */
	async load(path: string | null): Promise<void> {
		this.release();
		this.#path = path;
		this.url = null;
		this.failed = path === null;
		if (path === null) return;
		for (let attempt = 1; attempt <= THUMBNAIL_TRIES; attempt += 1) {
			try {
				const url = await previewServiceFile(path);
				if (this.#path !== path) {
					releasePreview(path);
					return;
				}
				this.#held = true;
				this.url = url;
				return;
			} catch {
				if (this.#path !== path) return;
			}
		}
		this.failed = true;
	}

	/** The image would not show: the icon takes its place. */
	broken(): void {
		this.failed = true;
	}

	release(): void {
		if (this.#held && this.#path) releasePreview(this.#path);
		this.#held = false;
	}
}
