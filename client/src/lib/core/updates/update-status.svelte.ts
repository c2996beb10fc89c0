/**
 * The desktop program's self-update as the interface follows it: one status for the page load,
 * moved along by the silent check after start, the Help menu's manual check, the download with its
 * progress events and the restart into the new version. The host does the work (it fetches the
 * manifest, verifies the package signature, installs); this store only asks and reports.
 */
import { z } from 'zod';
import { invoke, listen } from '$lib/core/native';
import { isDesktop } from '$lib/core/platform';
import { hostCommand, hostErrorText } from '$lib/core/service';

export const SILENT_UPDATE_CHECK_DELAY_MS = 10_000;
export const DOWNLOAD_PROGRESS_EVENT = 'updater://download-progress';

export type UpdateStatus =
	| { status: 'idle' }
	| { status: 'checking' }
	| { status: 'available'; version: string; body: string; currentVersion: string }
	| { status: 'up_to_date'; currentVersion: string }
	| { status: 'downloading'; progress: number; total: number }
	| { status: 'ready' }
	| { status: 'error'; message: string };

const versionText = z.string().trim().min(1);

/**
 * The host's check reply: null when nothing newer is published, else the release. A reply that
 * leaves out the running version is still an update; the version is then asked for separately.
 */
const checkReply = z
	.object({
		version: versionText,
		currentVersion: versionText.optional(),
		body: z.string().nullish(),
		date: z.string().nullish()
	})
	.nullable();

/** The release the host's check answers with when a newer version is published. */
export type AvailableRelease = NonNullable<z.output<typeof checkReply>>;

const CHECK_FAILED = 'Update check failed';

type DownloadEvent =
	| { event: 'Started'; data?: { contentLength?: number | null } }
	| { event: 'Progress'; data?: { chunkLength?: number | null } }
	| { event: 'Finished' };

/** Share of the download done, in whole percent; 0 while the size is unknown. */
export function downloadPercent(progress: number, total: number): number {
	if (!(total > 0)) return 0;
	return Math.min(100, Math.max(0, Math.round((progress / total) * 100)));
}

/** Thrown inside the check so that every way it can fail ends in the same place. */
class CheckFailed extends Error {}

async function askHost<S extends z.ZodType>(cmd: string, schema: S): Promise<z.output<S>> {
	const reply = await hostCommand(cmd, schema, { failure: CHECK_FAILED });
	if (!reply.ok) throw new CheckFailed(reply.error);
	return reply.value;
}

function byteCount(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

export type UpdateListener = (status: UpdateStatus) => void;

export class UpdateStore {
	current = $state<UpdateStatus>({ status: 'idle' });
	dialogOpen = $state(false);

	#release: AvailableRelease | null = null;
	/** The pending install, settled true when it ended well; "Restart Now" waits for it. */
	#installing: Promise<boolean> | null = null;
	#listeners = new Set<UpdateListener>();
	#silentCheckScheduled = false;

	/** Calls `listener` with every new status until the returned function is called. */
	subscribe(listener: UpdateListener): () => void {
		this.#listeners.add(listener);
		return () => this.#listeners.delete(listener);
	}

	/** Runs the silent check once, 10 seconds from now; the returned function cancels it. */
	scheduleSilentCheck(): () => void {
		if (this.#silentCheckScheduled) return () => {};
		this.#silentCheckScheduled = true;
		const timer = setTimeout(() => void this.checkForUpdates(false), SILENT_UPDATE_CHECK_DELAY_MS);
		return () => clearTimeout(timer);
	}

	/**
	 * Asks the host whether a newer release is published. A manual check shows every outcome; a
	 * silent one speaks only when there is an update.
	 */
	async checkForUpdates(manual: boolean): Promise<void> {
		if (!isDesktop()) return;
		const now = this.current.status;
		// A running download or an installed update must not be replaced by a new check's answer;
		// asking again just shows where it stands.
		if (now === 'downloading' || now === 'ready') {
			if (manual) this.dialogOpen = true;
			return;
		}
		// The silent check is for a window nobody has asked anything of yet.
		if (!manual && now !== 'idle') return;
		if (manual) this.#set({ status: 'checking' });

		try {
			const release = await askHost('updater.check', checkReply);
			if (release) {
				this.#release = release;
				this.#set({
					status: 'available',
					version: release.version,
					body: release.body ?? '',
					currentVersion: release.currentVersion ?? (await askHost('app.version', versionText))
				});
				return;
			}
			this.#release = null;
			if (manual) {
				this.#set({ status: 'up_to_date', currentVersion: await askHost('app.version', versionText) });
			} else {
				this.#set({ status: 'idle' });
			}
		} catch (error) {
			console.error('[updates] Update check failed:', error);
			this.#set(manual ? { status: 'error', message: hostErrorText(error, CHECK_FAILED) } : { status: 'idle' });
		}
	}

	/** "Update & Restart" and "Retry": download the kept release with progress, then install it. */
	async downloadAndInstall(): Promise<void> {
		if (!this.#release) {
			this.#set({ status: 'idle' });
			return;
		}
		if (this.current.status === 'downloading') return;

		const stop = listen<DownloadEvent>(DOWNLOAD_PROGRESS_EVENT, (payload) => this.#onProgress(payload));
		const installed = invoke('updater.download_and_install').then(
			() => true,
			(error: unknown) => {
				console.error('[updates] Update download failed:', error);
				return Promise.reject(error);
			}
		);
		this.#installing = installed.then(
			() => true,
			() => false
		);
		try {
			await installed;
			this.#set({ status: 'ready' });
		} catch (error) {
			this.#set({ status: 'error', message: hostErrorText(error, 'Download failed') });
		} finally {
			stop();
		}
	}

	/** "Restart Now": the window state is written first, since the old process ends right after. */
	async restart(): Promise<void> {
		// "Finished" arrives once the package is downloaded and verified, while the system's package
		// tool may still be installing it: restarting then would start the old version again.
		if (this.#installing && !(await this.#installing)) return;
		try {
			await invoke('window_state.save_window_state');
		} catch (error) {
			console.warn('[updates] Window state not saved before the restart:', error);
		}
		try {
			await invoke('process.restart');
		} catch (error) {
			console.error('[updates] Relaunch failed:', error);
		}
	}

	hideDialog(): void {
		this.dialogOpen = false;
	}

	#onProgress(payload: DownloadEvent | null | undefined): void {
		switch (payload?.event) {
			case 'Started':
				this.#set({ status: 'downloading', progress: 0, total: byteCount(payload.data?.contentLength) });
				return;
			case 'Progress': {
				const now = this.current;
				if (now.status !== 'downloading') return;
				this.#set({ ...now, progress: now.progress + byteCount(payload.data?.chunkLength) });
				return;
			}
			case 'Finished':
				this.#set({ status: 'ready' });
		}
	}

	#set(next: UpdateStatus): void {
		this.current = next;
		if (next.status === 'available' || next.status === 'checking' || next.status === 'up_to_date') {
			this.dialogOpen = true;
		} else if (next.status === 'idle') {
			this.dialogOpen = false;
		}
		for (const listener of this.#listeners) listener(next);
	}
}

export const updates = new UpdateStore();
