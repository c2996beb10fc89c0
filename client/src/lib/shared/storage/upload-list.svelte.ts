/**
 * The page's list of files being uploaded: one entry per file with its progress, speed and status,
 * each with its own cancellation. Every file is listed as uploading at once and they move through a few
 * shared transfer slots (a failure marks only its own entry).
 */
import { contentTypeFor } from './content-types';
import { randomId } from './ids';
import { TransferSlots } from './transfer-slots';
import type { UploadProgress } from './progress';
import { UPLOAD_CANCELLED, uploadWithProgress, type StoredFile, type UploadOptions, type UploadSource } from './upload';

export type UploadStatus = 'uploading' | 'uploaded' | 'processing' | 'check' | 'success' | 'error';

export interface UploadEntry {
	/** Random id, also usable in the key (pass it to the key function). */
	id: string;
	/** Empty until the service answers. */
	documentId: string;
	key: string;
	name: string;
	size: number;
	type: string;
	/** 0 to 100; -1 while the amount is unknown. */
	progress: number;
	uploadStatus: UploadStatus;
	/** Bytes per second. */
	speed: number;
	lastLoaded: number;
	lastTime: number;
	error: string;
}

export interface AddOptions extends Omit<UploadOptions, 'key' | 'signal' | 'onProgress'> {
	/** The entry's id, when the key was made with it. */
	id?: string;
	/** Called when the upload fails (not when it is cancelled), e.g. to show a notification. */
	onError?: (entry: UploadEntry, message: string) => void;
}

export class UploadList {
	entries = $state<UploadEntry[]>([]);
	readonly #controllers = new Map<string, AbortController>();
	readonly #now: () => number;
	readonly #slots: TransferSlots;

	constructor(now: () => number = () => Date.now(), slots: TransferSlots = new TransferSlots()) {
		this.#now = now;
		this.#slots = slots;
	}

	get uploading(): boolean {
		return this.entries.some((entry) => entry.uploadStatus === 'uploading');
	}

	/**
	 * Starts uploading `source` under `key` and adds its entry; resolves with the stored file, or
	 * with null when it failed or was cancelled (the entry then says why).
	 */
	add(source: UploadSource, key: string, options: AddOptions = {}): { id: string; done: Promise<StoredFile | null> } {
		const id = options.id ?? randomId();
		const type = options.contentType || contentTypeFor(source.name, source.type);
		this.entries.push({
			id,
			documentId: '',
			key,
			name: source.name,
			size: source.size,
			type,
			progress: 0,
			uploadStatus: 'uploading',
			speed: 0,
			lastLoaded: 0,
			lastTime: this.#now(),
			error: ''
		});
		const controller = new AbortController();
		this.#controllers.set(id, controller);
		const { onError, id: _id, ...upload } = options;
		const transfer = () =>
			uploadWithProgress(source, {
				...upload,
				key,
				contentType: type,
				signal: controller.signal,
				onProgress: (progress) => this.#progress(id, progress)
			});
		const done = this.#slots.run(transfer, controller.signal).then(
			(stored) => {
				this.#update(id, { documentId: stored.documentId, key: stored.key, uploadStatus: 'uploaded', progress: 100 });
				return stored;
			},
			(error: unknown) => {
				const message = error instanceof Error ? error.message : String(error);
				this.#update(id, { uploadStatus: 'error', error: message });
				const entry = this.get(id);
				if (entry && message !== UPLOAD_CANCELLED) onError?.(entry, message);
				return null;
			}
		);
		void done.finally(() => this.#controllers.delete(id));
		return { id, done };
	}

	get(id: string): UploadEntry | undefined {
		return this.entries.find((entry) => entry.id === id);
	}

	/** Stops the entry's upload at once; it ends as failed with "Upload cancelled". */
	cancel(id: string): void {
		this.#controllers.get(id)?.abort();
	}

	/** Cancels the entry if it still runs and takes it off the list. */
	remove(id: string): void {
		this.cancel(id);
		this.entries = this.entries.filter((entry) => entry.id !== id);
	}

	/** Changes a later state (the owning page's "processing", "check", "success"). */
	setStatus(id: string, uploadStatus: UploadStatus, error = ''): void {
		this.#update(id, { uploadStatus, error });
	}

	cancelAll(): void {
		for (const controller of this.#controllers.values()) controller.abort();
	}

	#progress(id: string, progress: UploadProgress): void {
		const entry = this.get(id);
		if (!entry || entry.uploadStatus !== 'uploading') return;
		this.#update(id, {
			progress: progress.progress,
			speed: progress.speed,
			lastLoaded: progress.loaded,
			lastTime: this.#now()
		});
	}

	/** Replaces the one entry, so the list re-renders that row without reloading. */
	#update(id: string, change: Partial<UploadEntry>): void {
		const index = this.entries.findIndex((entry) => entry.id === id);
		if (index < 0) return;
		this.entries[index] = { ...this.entries[index]!, ...change };
	}
}
