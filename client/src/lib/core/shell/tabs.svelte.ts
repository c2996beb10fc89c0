/**
 * Page tabs of a desktop window. Each tab remembers a path inside the interface; the window shows
 * the active one. The list survives restarts in local storage.
 */
import { isSignInSection } from './signed-in-forward';
import { tabTitleFromPath } from './tab-title';

export interface Tab {
	id: string;
	/** Path and query inside the interface. */
	url: string;
	title: string;
}

export const TABS_STORAGE_KEY = 'mavoli-desktop-tabs';
export const DEFAULT_TAB_URL = '/dashboard';
/** Pages set their document title as they render; it is read a moment after navigating. */
export const TITLE_SETTLE_MS = 50;
const PRODUCT_TITLE = 'Mavoli';
/**
 * Where a window starts ("/" goes on to the dashboard). Only a load on these returns to the stored
 * tab; a load on any other page was asked for that page (a reload, the sign-in callback) and stays.
 */
const START_URLS = new Set(['/', '/dashboard']);

/** What the tab list needs from its window. */
export interface TabWindow {
	navigate(url: string): unknown;
	/** Hides the window: closing the last tab keeps the program running in the tray. */
	hide(): unknown;
	documentTitle(): string;
	storage(): Pick<Storage, 'getItem' | 'setItem'> | null;
}

interface StoredTabs {
	tabs: Tab[];
	activeTabId: string | null;
	/** Whose tabs these are; null for tabs of the signed-out pages. */
	userId: string | null;
}

function isTab(value: unknown): value is Tab {
	if (typeof value !== 'object' || value === null) return false;
	const { id, url, title } = value as Record<string, unknown>;
	return typeof id === 'string' && typeof url === 'string' && typeof title === 'string';
}

/**
 * The stored tabs worth restoring: only the same user's (tab titles name projects and records,
 * and a site-office computer is shared). Once signed in, a tab left on a sign-in page (the window
 * was closed before the tab moved on) is no place to return to: the sign-out page would even end
 * the session again.
 */
function readStored(win: TabWindow, userId: string | null): StoredTabs | null {
	try {
		const raw = win.storage()?.getItem(TABS_STORAGE_KEY);
		if (!raw) return null;
		const parsed = JSON.parse(raw) as { tabs?: unknown; activeTabId?: unknown; userId?: unknown };
		if (!Array.isArray(parsed.tabs) || (parsed.userId ?? null) !== userId) return null;
		const tabs = parsed.tabs.filter(isTab).filter((tab) => !(userId !== null && isSignInSection(tab.url)));
		if (tabs.length === 0) return null;
		const activeTabId = typeof parsed.activeTabId === 'string' ? parsed.activeTabId : null;
		return { tabs, activeTabId, userId };
	} catch {
		return null;
	}
}

function newTabId(): string {
	return typeof crypto !== 'undefined' && 'randomUUID' in crypto
		? crypto.randomUUID()
		: Math.random().toString(36).slice(2);
}

export class DesktopTabs {
	tabs = $state<Tab[]>([]);
	activeTabId = $state<string | null>(null);

	readonly active = $derived(this.tabs.find((tab) => tab.id === this.activeTabId) ?? null);

	#win: TabWindow | null = null;
	/** The signed-in user the tabs belong to. */
	#userId: string | null = null;
	/** The URL a tab switch is navigating to; that navigation must not rewrite the tab. */
	#switchingTo: string | null = null;
	#titleTimer: ReturnType<typeof setTimeout> | null = null;

	/**
	 * Restores the stored tabs, or starts with one tab for the current page. A window that starts
	 * on its start page goes on to the stored active tab; otherwise the active tab takes this page.
	 * `userId` is the signed-in user (null when signed out): only their own tabs come back, and
	 * tabs of the sign-in pages are left behind.
	 */
	init(win: TabWindow, currentUrl: string, userId: string | null = null): void {
		this.#win = win;
		this.#userId = userId;
		const stored = readStored(win, userId);
		if (!stored) {
			this.#startAfresh(currentUrl);
			return;
		}
		this.tabs = stored.tabs;
		const active = stored.tabs.find((tab) => tab.id === stored.activeTabId) ?? stored.tabs[0]!;
		this.activeTabId = active.id;
		if (active.url !== currentUrl && !START_URLS.has(currentUrl)) {
			active.url = currentUrl;
			active.title = tabTitleFromPath(currentUrl);
		}
		this.#save();
		if (active.url !== currentUrl) this.#goTo(active.url);
		else this.#settleTitle(active.id, currentUrl);
	}

	/**
	 * The signed-in user as the layout knows it. Another user (or none, after sign-out or an ended
	 * session) never sees the tabs of the one before: the window keeps one tab for its page.
	 */
	noteUser(userId: string | null, currentUrl: string): void {
		if (!this.#win || userId === this.#userId) return;
		const previous = this.#userId;
		this.#userId = userId;
		if (previous === null) this.#save();
		else this.#startAfresh(currentUrl);
	}

	/** Sign-out: no tab of the user stays, in the window or in storage. */
	forget(currentUrl: string): void {
		this.#userId = null;
		if (this.#win) this.#startAfresh(currentUrl);
	}

	#startAfresh(currentUrl: string): void {
		const tab = { id: newTabId(), url: currentUrl, title: tabTitleFromPath(currentUrl) };
		this.tabs = [tab];
		this.activeTabId = tab.id;
		this.#save();
		this.#settleTitle(tab.id, currentUrl);
	}

	createTab(url: string = DEFAULT_TAB_URL, title?: string, activate = true): Tab {
		const tab: Tab = { id: newTabId(), url, title: title?.trim() || tabTitleFromPath(url) };
		this.tabs.push(tab);
		if (activate) {
			this.activeTabId = tab.id;
			this.#goTo(url);
		}
		this.#save();
		return tab;
	}

	closeTab(id: string): void {
		const index = this.tabs.findIndex((tab) => tab.id === id);
		if (index < 0) return;
		if (this.tabs.length === 1) {
			// The window goes to the tray; its tab stays so it opens where it was.
			this.#win?.hide();
			return;
		}
		const wasActive = this.activeTabId === id;
		this.tabs.splice(index, 1);
		if (wasActive) {
			const successor = this.tabs[Math.min(index, this.tabs.length - 1)]!;
			this.activeTabId = successor.id;
			this.#goTo(successor.url);
		}
		this.#save();
	}

	closeActiveTab(): void {
		if (this.activeTabId) this.closeTab(this.activeTabId);
	}

	switchTab(id: string): void {
		if (id === this.activeTabId) return;
		const tab = this.tabs.find((candidate) => candidate.id === id);
		if (!tab) return;
		this.activeTabId = id;
		this.#save();
		this.#goTo(tab.url);
	}

	/** Called after every navigation of the window: the active tab follows it. */
	noteNavigation(url: string): void {
		if (this.#switchingTo !== null && this.#switchingTo === url) {
			this.#switchingTo = null;
			return;
		}
		this.#switchingTo = null;
		const tab = this.active;
		if (!tab) return;
		tab.url = url;
		tab.title = tabTitleFromPath(url);
		this.#save();
		this.#settleTitle(tab.id, url);
	}

	/**
	 * A page that changes its title in place (the sign-in page switching to sign-up, a record
	 * renamed): the active tab follows. Titles met while a navigation is still settling are left to
	 * that navigation.
	 */
	noteTitle(title: string): void {
		if (this.#titleTimer || this.#switchingTo !== null) return;
		const tab = this.active;
		const trimmed = title.trim();
		if (!tab || trimmed === '' || trimmed === PRODUCT_TITLE || trimmed === tab.title) return;
		tab.title = trimmed;
		this.#save();
	}

	/** Once the page has set its title, the tab takes it, unless it is just the product name. */
	#settleTitle(tabId: string, url: string): void {
		if (this.#titleTimer) clearTimeout(this.#titleTimer);
		this.#titleTimer = setTimeout(() => {
			this.#titleTimer = null;
			const current = this.tabs.find((candidate) => candidate.id === tabId);
			if (!current || current.url !== url) return;
			const title = this.#win?.documentTitle().trim() ?? '';
			current.title = title !== '' && title !== PRODUCT_TITLE ? title : tabTitleFromPath(url);
			this.#save();
		}, TITLE_SETTLE_MS);
	}

	#goTo(url: string): void {
		// A title still to be read belongs to the page being left; read later, it would be the
		// next page's.
		if (this.#titleTimer) clearTimeout(this.#titleTimer);
		this.#titleTimer = null;
		this.#switchingTo = url;
		this.#win?.navigate(url);
	}

	#save(): void {
		try {
			const stored: StoredTabs = {
				tabs: this.tabs.map(({ id, url, title }) => ({ id, url, title })),
				activeTabId: this.activeTabId,
				userId: this.#userId
			};
			this.#win?.storage()?.setItem(TABS_STORAGE_KEY, JSON.stringify(stored));
		} catch {
			// Full or unavailable storage only costs the tabs after a restart.
		}
	}
}

export const desktopTabs = new DesktopTabs();
