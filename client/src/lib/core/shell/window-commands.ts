/**
 * The desktop window's own controls, as host commands. Each acts on the calling window.
 */
import { invoke } from '$lib/core/native';
import { BUG_REPORT_SUBJECT, SUPPORT_EMAIL } from './external-addresses';

function logFailure(what: string) {
	return (error: unknown) => console.warn(`[shell] ${what} failed:`, error);
}

export const minimiseWindow = () => invoke('window.minimize').catch(logFailure('minimise'));
export const maximiseWindow = () => invoke('window.maximize').catch(logFailure('maximise'));
export const restoreWindow = () => invoke('window.unmaximize').catch(logFailure('restore'));
/** The program keeps running in the tray; the window comes back from there. */
export const hideWindow = () => invoke('window.hide').catch(logFailure('hide'));
export const startDraggingWindow = () => invoke('window.start_dragging').catch(logFailure('drag'));
export const toggleMaximiseFromTitleBar = () =>
	invoke('window.internal_toggle_maximize').catch(logFailure('toggle maximise'));

export async function isWindowMaximised(): Promise<boolean> {
	try {
		return (await invoke<boolean>('window.is_maximized')) === true;
	} catch (error) {
		logFailure('maximised check')(error);
		return false;
	}
}

/**
 * Full screen through the host; where the host cannot do it, the page's own full-screen request
 * (which WebKit turns into a full-screen window) does the same.
 */
export async function toggleFullscreen(): Promise<void> {
	try {
		const fullscreen = (await invoke<boolean>('window.is_fullscreen')) === true;
		await invoke('window.set_fullscreen', { value: !fullscreen });
	} catch (error) {
		logFailure('full screen')(error);
		if (typeof document === 'undefined') return;
		const request = document.fullscreenElement
			? document.exitFullscreen()
			: document.documentElement.requestFullscreen();
		await request.catch(logFailure('page full screen'));
	}
}

/** Ends the program; if the host cannot exit, the window at least closes. */
export async function quitProgram(): Promise<void> {
	try {
		await invoke('process.exit', { code: 0 });
	} catch (error) {
		logFailure('exit')(error);
		await invoke('window.close').catch(logFailure('close'));
	}
}

let windowsOpened = 0;

/** Labels must start "window-" for the host to grant the new window the interface's commands. */
export function newWindowLabel(source: 'menu' | 'shortcut', now: number = Date.now()): string {
	if (source === 'shortcut') return `window-${now}`;
	windowsOpened += 1;
	return `window-${windowsOpened}-${now}`;
}

export function newWindowOptions(label: string): Record<string, unknown> {
	return {
		label,
		url: '/',
		title: 'Mavoli',
		width: 1200,
		height: 800,
		minWidth: 800,
		minHeight: 600,
		center: true,
		decorations: false,
		shadow: true
	};
}

export async function openNewWindow(source: 'menu' | 'shortcut'): Promise<void> {
	await invoke('webview.create_webview_window', newWindowOptions(newWindowLabel(source))).catch(
		logFailure('new window')
	);
}

/** Opens a web, mail or phone address with the user's default application. */
export async function openExternal(address: string): Promise<void> {
	await invoke('shell.open', { path: address }).catch(logFailure(`open ${address}`));
}

export function bugReportAddress(): string {
	return `mailto:${SUPPORT_EMAIL}?subject=${encodeURIComponent(BUG_REPORT_SUBJECT)}`;
}
