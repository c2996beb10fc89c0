/**
 * What the title bar's menus and the keyboard shortcuts do in the desktop window; both call here
 * so a menu entry and its accelerator can never drift apart.
 */
import { goto } from '$app/navigation';
import { toast } from 'svelte-sonner';
import { invoke } from '$lib/core/native';
import { isDesktop } from '$lib/core/platform';
import { updates } from '$lib/core/updates/update-status.svelte';
import { DOCUMENTATION_URL, WEBSITE_URL } from './external-addresses';
import type { ShortcutAction } from './shortcuts';
import { desktopTabs } from './tabs.svelte';
import {
	bugReportAddress,
	openExternal,
	openNewWindow,
	quitProgram,
	toggleFullscreen
} from './window-commands';
import { pageZoom } from './zoom';
import { leadsToPage } from '$lib/core/tools/lookup';

/** The window's settings ("File > Settings", Ctrl+,): the user's own settings pages. */
export const SETTINGS_PAGE = '/settings';

export function runShortcut(action: ShortcutAction): void {
	switch (action) {
		case 'new-tab':
			desktopTabs.createTab();
			return;
		case 'close-tab':
			desktopTabs.closeActiveTab();
			return;
		case 'new-window':
			void openNewWindow('shortcut');
			return;
		case 'quit':
			void quitProgram();
			return;
		case 'settings':
			if (leadsToPage(SETTINGS_PAGE)) void goto(SETTINGS_PAGE);
			return;
		case 'reload':
			location.reload();
			return;
		case 'zoom-in':
			pageZoom.zoomIn();
			return;
		case 'zoom-out':
			pageZoom.zoomOut();
			return;
		case 'zoom-reset':
			pageZoom.reset();
			return;
		case 'fullscreen':
			void toggleFullscreen();
	}
}

/** "Keyboard Shortcuts" opens global search the way its own shortcut does. */
export function openSearchLikeShortcut(): void {
	document.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
}

export async function showAbout(): Promise<void> {
	try {
		const [name, version] = await Promise.all([invoke<string>('app.name'), invoke<string>('app.version')]);
		toast(`${name} v${version}`);
	} catch (error) {
		console.warn('[shell] application information not available:', error);
		toast('Mavoli');
	}
}

export const helpActions = {
	checkForUpdates: () => void updates.checkForUpdates(true),
	documentation: () => void openExternal(DOCUMENTATION_URL),
	website: () => void openExternal(WEBSITE_URL),
	reportBug: () => void openExternal(bugReportAddress()),
	about: () => void showAbout()
};

/** Opens an outside address: in the system browser from the desktop, in a new browser tab elsewhere. */
export function openOutside(address: string): void {
	if (isDesktop()) void openExternal(address);
	else window.open(address, '_blank', 'noopener');
}
