import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubDesktop, stubWeb } from '$test/fake-host';
import { HOST_EVENT } from '$lib/core/native';
import {
	DOWNLOAD_PROGRESS_EVENT,
	SILENT_UPDATE_CHECK_DELAY_MS,
	UpdateStore,
	downloadPercent,
	type AvailableRelease,
	type UpdateStatus
} from './update-status.svelte';

const RELEASE: AvailableRelease = {
	version: '0.2.13',
	currentVersion: '0.2.12',
	body: 'Faster registers',
	date: '2025-03-01T10:00:00Z'
};

type Outcome = { value: unknown } | { error: unknown };

const errorOf = (outcome: Outcome) => ('error' in outcome ? outcome.error : undefined);

/**
 * The host as the store sees it: scripted answers per command, the progress events the download
 * emits while its call is pending, and every command in the order it was asked.
 */
class FakeUpdaterHost {
	readonly calls: string[] = [];
	check: Outcome = { value: null };
	download: Outcome = { value: null };
	downloadEvents: unknown[] = [];
	/** When set, the install call stays pending until it settles (the package tool still running). */
	installGate: Promise<void> | null = null;
	restart: Outcome = { value: null };
	saveState: Outcome = { value: null };
	readonly win = stubDesktop(async (cmd) => {
		this.calls.push(cmd);
		switch (cmd) {
			case 'updater.check':
				return this.#settle(this.check);
			case 'app.version':
				return '0.2.12';
			case 'updater.download_and_install':
				for (const payload of this.downloadEvents) this.emit(DOWNLOAD_PROGRESS_EVENT, payload);
				if (this.installGate) await this.installGate;
				return this.#settle(this.download);
			case 'window_state.save_window_state':
				return this.#settle(this.saveState);
			case 'process.restart':
				return this.#settle(this.restart);
			default:
				throw new Error(`command ${cmd} not allowed`);
		}
	});

	emit(event: string, payload: unknown): void {
		this.win.dispatchEvent(new CustomEvent(HOST_EVENT, { detail: { event, payload } }));
	}

	#settle(outcome: Outcome): unknown {
		if ('error' in outcome) throw outcome.error;
		return outcome.value;
	}
}

function watch(store: UpdateStore): UpdateStatus[] {
	const seen: UpdateStatus[] = [];
	store.subscribe((status) => seen.push(status));
	return seen;
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
	errors = vi.spyOn(console, 'error').mockImplementation(() => {});
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('update check', () => {
	const cases: {
		name: string;
		manual: boolean;
		check: Outcome;
		seen: UpdateStatus[];
		dialogOpen: boolean;
		logged: boolean;
	}[] = [
		{
			name: 'silent, nothing newer',
			manual: false,
			check: { value: null },
			seen: [{ status: 'idle' }],
			dialogOpen: false,
			logged: false
		},
		{
			name: 'manual, nothing newer',
			manual: true,
			check: { value: null },
			seen: [{ status: 'checking' }, { status: 'up_to_date', currentVersion: '0.2.12' }],
			dialogOpen: true,
			logged: false
		},
		{
			name: 'silent, update found (no checking step)',
			manual: false,
			check: { value: RELEASE },
			seen: [{ status: 'available', version: '0.2.13', body: 'Faster registers', currentVersion: '0.2.12' }],
			dialogOpen: true,
			logged: false
		},
		{
			name: 'manual, update without notes',
			manual: true,
			check: { value: { ...RELEASE, body: null } },
			seen: [{ status: 'checking' }, { status: 'available', version: '0.2.13', body: '', currentVersion: '0.2.12' }],
			dialogOpen: true,
			logged: false
		},
		{
			name: 'manual, update whose reply leaves out the running version',
			manual: true,
			check: { value: { version: '0.2.13', body: 'Faster registers' } },
			seen: [{ status: 'checking' }, { status: 'available', version: '0.2.13', body: 'Faster registers', currentVersion: '0.2.12' }],
			dialogOpen: true,
			logged: false
		},
		{
			name: 'manual, a reply without a version is a failed check, not an update',
			manual: true,
			check: { value: { currentVersion: '0.2.12', body: 'x' } },
			seen: [{ status: 'checking' }, { status: 'error', message: 'Update check failed' }],
			dialogOpen: true,
			logged: true
		},
		{
			name: 'silent, failure stays quiet',
			manual: false,
			check: { error: new Error('update check failed: HTTP 500') },
			seen: [{ status: 'idle' }],
			dialogOpen: false,
			logged: true
		},
		{
			name: 'manual, failure shows its message',
			manual: true,
			check: { error: new Error('the update manifest has no package for this platform') },
			seen: [{ status: 'checking' }, { status: 'error', message: 'the update manifest has no package for this platform' }],
			dialogOpen: true,
			logged: true
		},
		{
			name: 'manual, failure without a message',
			manual: true,
			check: { error: undefined },
			seen: [{ status: 'checking' }, { status: 'error', message: 'Update check failed' }],
			dialogOpen: true,
			logged: true
		}
	];

	it.each(cases)('$name', async ({ manual, check, seen, dialogOpen, logged }) => {
		const host = new FakeUpdaterHost();
		host.check = check;
		const store = new UpdateStore();
		const statuses = watch(store);

		await store.checkForUpdates(manual);

		expect(statuses).toEqual(seen);
		expect(store.current).toEqual(seen.at(-1));
		expect(store.dialogOpen).toBe(dialogOpen);
		if (logged) expect(errors).toHaveBeenCalledWith('[updates] Update check failed:', expect.any(Error));
		else expect(errors).not.toHaveBeenCalled();
	});

	it('does nothing outside the desktop program', async () => {
		stubWeb();
		const store = new UpdateStore();
		await store.checkForUpdates(true);
		expect(store.current).toEqual({ status: 'idle' });
		expect(store.dialogOpen).toBe(false);
	});

	it('leaves a running download alone; a manual check only shows it again', async () => {
		const host = new FakeUpdaterHost();
		host.check = { value: RELEASE };
		const store = new UpdateStore();
		await store.checkForUpdates(false);
		// A download the host is still busy with.
		host.download = { value: new Promise(() => {}) };
		void store.downloadAndInstall();
		host.emit(DOWNLOAD_PROGRESS_EVENT, { event: 'Started', data: { contentLength: 10 } });
		host.emit(DOWNLOAD_PROGRESS_EVENT, { event: 'Progress', data: { chunkLength: 4 } });
		store.hideDialog();
		const checksBefore = host.calls.filter((cmd) => cmd === 'updater.check').length;

		await store.checkForUpdates(false);
		expect(store.dialogOpen).toBe(false);
		await store.checkForUpdates(true);

		expect(host.calls.filter((cmd) => cmd === 'updater.check')).toHaveLength(checksBefore);
		expect(store.current).toEqual({ status: 'downloading', progress: 4, total: 10 });
		expect(store.dialogOpen).toBe(true);
	});
});

describe('download and install', () => {
	async function storeWithRelease(host: FakeUpdaterHost): Promise<UpdateStore> {
		host.check = { value: RELEASE };
		const store = new UpdateStore();
		await store.checkForUpdates(true);
		return store;
	}

	const progressCases = [
		{
			name: 'known length',
			events: [
				{ event: 'Started', data: { contentLength: 1000 } },
				{ event: 'Progress', data: { chunkLength: 250 } },
				{ event: 'Progress', data: { chunkLength: 250 } },
				{ event: 'Progress', data: { chunkLength: 500 } },
				{ event: 'Finished' }
			],
			downloading: [
				[0, 1000, 0],
				[250, 1000, 25],
				[500, 1000, 50],
				[1000, 1000, 100]
			]
		},
		{
			name: 'unknown length (0) stays at 0 % until finished',
			events: [
				{ event: 'Started', data: { contentLength: 0 } },
				{ event: 'Progress', data: { chunkLength: 4096 } },
				{ event: 'Progress', data: { chunkLength: 100 } },
				{ event: 'Finished' }
			],
			downloading: [
				[0, 0, 0],
				[4096, 0, 0],
				[4196, 0, 0]
			]
		}
	];

	it.each(progressCases)('accumulates progress: $name', async ({ events, downloading }) => {
		const host = new FakeUpdaterHost();
		const store = await storeWithRelease(host);
		host.downloadEvents = events;
		const statuses = watch(store);

		await store.downloadAndInstall();

		const during = statuses.filter((s) => s.status === 'downloading');
		expect(during.map((s) => [s.progress, s.total, downloadPercent(s.progress, s.total)])).toEqual(downloading);
		expect(statuses.at(-1)).toEqual({ status: 'ready' });
		expect(statuses.slice(during.length)).toEqual([{ status: 'ready' }, { status: 'ready' }]);

		// The listener is gone once the call returned.
		host.emit(DOWNLOAD_PROGRESS_EVENT, { event: 'Started', data: { contentLength: 5 } });
		expect(store.current).toEqual({ status: 'ready' });
	});

	it('shows the failure, and Retry downloads the kept release again', async () => {
		const host = new FakeUpdaterHost();
		const store = await storeWithRelease(host);
		host.downloadEvents = [{ event: 'Started', data: { contentLength: 8 } }, { event: 'Progress', data: { chunkLength: 8 } }];
		host.download = { error: new Error('the update package failed verification: signature mismatch') };

		await store.downloadAndInstall();
		expect(store.current).toEqual({ status: 'error', message: 'the update package failed verification: signature mismatch' });
		expect(errors).toHaveBeenCalledWith('[updates] Update download failed:', expect.any(Error));

		host.download = { error: {} };
		await store.downloadAndInstall();
		expect(store.current).toEqual({ status: 'error', message: 'Download failed' });

		host.download = { value: null };
		host.downloadEvents = [{ event: 'Started', data: { contentLength: 8 } }, { event: 'Finished' }];
		await store.downloadAndInstall();
		expect(store.current).toEqual({ status: 'ready' });
		expect(host.calls.filter((cmd) => cmd === 'updater.download_and_install')).toHaveLength(3);
	});

	it.each([
		{ name: 'the install ends well: then restarts', download: { value: null }, restarts: true },
		{ name: 'the install fails: no restart', download: { error: new Error('dpkg failed') }, restarts: false }
	])('"Restart Now" during the install waits for it: $name', async ({ download, restarts }) => {
		const host = new FakeUpdaterHost();
		const store = await storeWithRelease(host);
		let finishInstall = () => {};
		host.installGate = new Promise((resolve) => (finishInstall = resolve));
		host.downloadEvents = [{ event: 'Started', data: { contentLength: 4 } }, { event: 'Finished' }];
		host.download = download;

		const installing = store.downloadAndInstall();
		await vi.waitFor(() => expect(store.current).toEqual({ status: 'ready' }));
		const restarting = store.restart();
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(host.calls).not.toContain('process.restart');

		finishInstall();
		await installing;
		await restarting;
		expect(host.calls.includes('process.restart')).toBe(restarts);
	});

	it.each([
		{ name: 'no check yet (a reloaded page)', check: null },
		{ name: 'the last check found nothing', check: { value: null } }
	])('returns to idle without a kept release: $name', async ({ check }) => {
		const host = new FakeUpdaterHost();
		const store = check ? await storeWithRelease(host) : new UpdateStore();
		if (check) {
			host.check = check;
			await store.checkForUpdates(true);
		}

		await store.downloadAndInstall();

		expect(store.current).toEqual({ status: 'idle' });
		expect(store.dialogOpen).toBe(false);
		expect(host.calls).not.toContain('updater.download_and_install');
	});
});

describe('restart', () => {
	it.each([
		{ name: 'both succeed', saveState: { value: null }, restart: { value: null }, logged: false },
		{
			name: 'state not saved: still restarts',
			saveState: { error: new Error('disk full') },
			restart: { value: null },
			logged: false
		},
		{
			name: 'relaunch fails: only logged',
			saveState: { value: null },
			restart: { error: new Error('cannot start a new copy') },
			logged: true
		}
	])('saves the window state, then restarts: $name', async ({ saveState, restart, logged }) => {
		const host = new FakeUpdaterHost();
		host.saveState = saveState;
		host.restart = restart;
		const store = new UpdateStore();

		await expect(store.restart()).resolves.toBeUndefined();

		expect(host.calls).toEqual(['window_state.save_window_state', 'process.restart']);
		if (logged) expect(errors).toHaveBeenCalledWith('[updates] Relaunch failed:', errorOf(restart));
		else expect(errors).not.toHaveBeenCalled();
	});
});

describe('silent check schedule', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	it('runs one check 10 seconds after it is scheduled, once per page load', async () => {
		const host = new FakeUpdaterHost();
		const store = new UpdateStore();

		store.scheduleSilentCheck();
		store.scheduleSilentCheck();
		await vi.advanceTimersByTimeAsync(SILENT_UPDATE_CHECK_DELAY_MS - 1);
		expect(host.calls).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(host.calls).toEqual(['updater.check']);
		expect(store.current.status).toBe('idle');

		await vi.advanceTimersByTimeAsync(SILENT_UPDATE_CHECK_DELAY_MS * 3);
		expect(host.calls).toEqual(['updater.check']);
	});

	it('is cancelled when the shell goes away first', async () => {
		const host = new FakeUpdaterHost();
		const store = new UpdateStore();
		const cancel = store.scheduleSilentCheck();
		cancel();
		await vi.advanceTimersByTimeAsync(SILENT_UPDATE_CHECK_DELAY_MS * 2);
		expect(host.calls).toEqual([]);
	});
});

describe('downloadPercent', () => {
	it.each([
		[0, 0, 0],
		[500, 0, 0],
		[1, 3, 33],
		[2, 3, 67],
		[1000, 1000, 100],
		[1200, 1000, 100]
	])('%i of %i bytes is %i %', (progress, total, percent) => {
		expect(downloadPercent(progress, total)).toBe(percent);
	});
});
