/** Progress and speed of one upload, as the upload entry keeps them. */

export interface UploadProgress {
	/** 0 to 100; -1 while the amount is unknown (shown as an indeterminate bar). */
	progress: number;
	/** Bytes per second over the last interval. */
	speed: number;
	/** Bytes sent so far. */
	loaded: number;
}

export const UNKNOWN_PROGRESS: UploadProgress = { progress: -1, speed: 0, loaded: 0 };

/**
 * Turns "bytes sent so far" into progress and speed: speed is the bytes since the previous report
 * over the seconds since then, and is only recomputed when time has passed.
 */
export class ProgressMeter {
	lastLoaded = 0;
	lastTime: number;
	speed = 0;

	constructor(
		private readonly total: number,
		private readonly now: () => number = () => Date.now()
	) {
		this.lastTime = now();
	}

	update(loaded: number): UploadProgress {
		const time = this.now();
		const seconds = (time - this.lastTime) / 1000;
		if (seconds > 0) {
			this.speed = Math.max(0, (loaded - this.lastLoaded) / seconds);
			this.lastLoaded = loaded;
			this.lastTime = time;
		}
		const progress = this.total > 0 ? Math.min(100, (loaded / this.total) * 100) : 100;
		return { progress, speed: this.speed, loaded };
	}
}
