/**
 * A fixed number of transfer slots shared by a page's uploads: every file is listed and "uploading" at once,
 * but only `limit` of them move bytes together, so two hundred dropped files never open two hundred
 * requests (nor hold two hundred bodies in the host) at the same time. The others wait, in order, for a slot.
 */
import { UPLOAD_CANCELLED } from './upload';

/** How many files one page sends at the same time. */
export const UPLOAD_SLOTS = 6;

export class TransferSlots {
	readonly #limit: number;
	#running = 0;
	readonly #waiting: (() => void)[] = [];

	constructor(limit: number = UPLOAD_SLOTS) {
		if (!Number.isInteger(limit) || limit < 1) throw new RangeError(`A transfer needs at least one slot, not ${limit}`);
		this.#limit = limit;
	}

	get running(): number {
		return this.#running;
	}

	get waiting(): number {
		return this.#waiting.length;
	}

	/**
	 * Runs `transfer` once a slot is free and gives the slot back when it ends. Aborting `signal` while
	 * waiting rejects with "Upload cancelled" and the transfer never starts.
	 */
	async run<T>(transfer: () => Promise<T>, signal?: AbortSignal): Promise<T> {
		await this.#acquire(signal);
		try {
			return await transfer();
		} finally {
			this.#release();
		}
	}

	#acquire(signal?: AbortSignal): Promise<void> {
		if (signal?.aborted) return Promise.reject(new Error(UPLOAD_CANCELLED));
		if (this.#running < this.#limit) {
			this.#running += 1;
			return Promise.resolve();
		}
		return new Promise<void>((resolve, reject) => {
			const start = () => {
				signal?.removeEventListener('abort', cancel);
				this.#running += 1;
				resolve();
			};
			const cancel = () => {
				const index = this.#waiting.indexOf(start);
				if (index >= 0) this.#waiting.splice(index, 1);
				reject(new Error(UPLOAD_CANCELLED));
			};
			signal?.addEventListener('abort', cancel, { once: true });
			this.#waiting.push(start);
		});
	}

	#release(): void {
		this.#running -= 1;
		this.#waiting.shift()?.();
	}
}
