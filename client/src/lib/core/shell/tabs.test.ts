import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DesktopTabs, TABS_STORAGE_KEY, TITLE_SETTLE_MS, type TabWindow } from './tabs.svelte';

class FakeWindow implements TabWindow {
	readonly visits: string[] = [];
	hidden = 0;
	title = 'Mavoli';
	readonly store = new Map<string, string>();
	navigate(url: string) {
		this.visits.push(url);
	}
	hide() {
		this.hidden += 1;
	}
	documentTitle() {
		return this.title;
	}
	storage() {
		return {
			getItem: (key: string) => this.store.get(key) ?? null,
			setItem: (key: string, value: string) => void this.store.set(key, value)
		};
	}
	stored() {
		return JSON.parse(this.store.get(TABS_STORAGE_KEY) ?? 'null');
	}
}

function threeTabs() {
	const win = new FakeWindow();
	const tabs = new DesktopTabs();
	tabs.init(win, '/a');
	tabs.createTab('/b');
	tabs.createTab('/c');
	const [a, b, c] = tabs.tabs.map((tab) => tab.id);
	return { win, tabs, a: a!, b: b!, c: c! };
}

describe('DesktopTabs', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	it('starts with one tab for the current page and stores it', () => {
		const win = new FakeWindow();
		const tabs = new DesktopTabs();
		tabs.init(win, '/o1/dashboard');
		expect(tabs.tabs.map((t) => [t.url, t.title])).toEqual([['/o1/dashboard', 'Dashboard']]);
		expect(win.stored().activeTabId).toBe(tabs.activeTabId);
		expect(win.visits).toEqual([]);
	});

	it('restores stored tabs, falls back to the first for an unknown active id and goes there', () => {
		const win = new FakeWindow();
		win.store.set(
			TABS_STORAGE_KEY,
			JSON.stringify({ tabs: [{ id: 'x', url: '/mail', title: 'Mail' }, { id: 'y', url: '/b', title: 'B' }], activeTabId: 'gone' })
		);
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard');
		expect(tabs.activeTabId).toBe('x');
		expect(win.visits).toEqual(['/mail']);
	});

	it('stays on a page the window was opened on and lets the active tab take it', () => {
		const win = new FakeWindow();
		win.store.set(
			TABS_STORAGE_KEY,
			JSON.stringify({ tabs: [{ id: 'x', url: '/mail', title: 'Mail' }, { id: 'y', url: '/b', title: 'B' }], activeTabId: 'y' })
		);
		const tabs = new DesktopTabs();
		tabs.init(win, '/auth/native-callback');
		expect(win.visits).toEqual([]);
		expect(tabs.tabs.map((t) => t.url)).toEqual(['/mail', '/auth/native-callback']);
		expect(tabs.activeTabId).toBe('y');
	});

	it.each([
		// Killed right after signing in: the active tab still shows the sign-in page.
		['an active sign-in tab', 'in', [['x', '/o1/p1/mail'], ['in', '/auth?returnTo=%2F']], ['/o1/p1/mail'], ['/o1/p1/mail']],
		['only sign-in tabs', 'out', [['in', '/auth'], ['out', '/auth/signout']], ['/dashboard'], []]
	] as const)('signed in, %s are not restored', (_case, activeTabId, stored, urls, visits) => {
		const win = new FakeWindow();
		win.store.set(
			TABS_STORAGE_KEY,
			JSON.stringify({ tabs: stored.map(([id, url]) => ({ id, url, title: 'T' })), activeTabId, userId: 'u1' })
		);
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard', 'u1');
		expect(tabs.tabs.map((t) => t.url)).toEqual(urls);
		expect(win.visits).toEqual(visits);
		expect(win.stored().tabs.map((t: { url: string }) => t.url)).toEqual(urls);
	});

	it('signed out, a sign-in tab is restored like any other', () => {
		const win = new FakeWindow();
		win.store.set(
			TABS_STORAGE_KEY,
			JSON.stringify({ tabs: [{ id: 'in', url: '/auth?returnTo=%2Fmail', title: 'Sign In' }], activeTabId: 'in' })
		);
		const tabs = new DesktopTabs();
		tabs.init(win, '/auth?returnTo=%2Fmail', null);
		expect(tabs.tabs.map((t) => t.url)).toEqual(['/auth?returnTo=%2Fmail']);
	});

	it.each([
		['another user', 'u1', 'u2'],
		['a signed-out window', 'u1', null],
		['a user, from tabs kept without an owner', undefined, 'u1']
	])('does not restore tabs for %s', (_case, owner, userId) => {
		const win = new FakeWindow();
		win.store.set(
			TABS_STORAGE_KEY,
			JSON.stringify({ tabs: [{ id: 'x', url: '/o1/p1/mail', title: 'Tower | Mail' }], activeTabId: 'x', userId: owner })
		);
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard', userId);
		expect(tabs.tabs.map((t) => t.url)).toEqual(['/dashboard']);
		expect(win.visits).toEqual([]);
		expect(JSON.stringify(win.stored())).not.toContain('Tower');
	});

	it.each([
		['sign-out', (tabs: DesktopTabs) => tabs.forget('/auth'), '/auth', null],
		['another user in the same window', (tabs: DesktopTabs) => tabs.noteUser('u2', '/dashboard'), '/dashboard', 'u2'],
		['an ended session', (tabs: DesktopTabs) => tabs.noteUser(null, '/auth'), '/auth', null]
	])('%s leaves one tab and nothing of the user before', (_case, change, url, owner) => {
		const win = new FakeWindow();
		const tabs = new DesktopTabs();
		tabs.init(win, '/o1/p1/dashboard', 'u1');
		tabs.createTab('/o1/p1/permissions', 'Tower | Permissions');
		change(tabs);
		expect(tabs.tabs.map((t) => t.url)).toEqual([url]);
		expect(win.stored()).toMatchObject({ userId: owner, tabs: [{ url }] });
	});

	it('keeps the tabs when the signed-out window signs in', () => {
		const win = new FakeWindow();
		const tabs = new DesktopTabs();
		tabs.init(win, '/auth', null);
		tabs.noteUser('u1', '/auth');
		tabs.createTab('/dashboard');
		expect(tabs.tabs.map((t) => t.url)).toEqual(['/auth', '/dashboard']);
		expect(win.stored().userId).toBe('u1');
	});

	it('ignores unreadable stored tabs', () => {
		const win = new FakeWindow();
		win.store.set(TABS_STORAGE_KEY, '{not json');
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard');
		expect(tabs.tabs).toHaveLength(1);
	});

	it.each([
		['the active middle tab activates the former third', 'b', 'b', ['a', 'c'], 'c'],
		['the active last tab activates the new last', 'c', 'c', ['a', 'b'], 'b'],
		['an inactive tab leaves the active one', 'c', 'a', ['b', 'c'], 'c']
	] as const)('closing %s', (_case, activeName, closeName, remaining, expectedActive) => {
		const { win, tabs, ...ids } = threeTabs();
		tabs.switchTab(ids[activeName]);
		win.visits.length = 0;
		tabs.closeTab(ids[closeName]);
		expect(tabs.tabs.map((t) => t.id)).toEqual(remaining.map((name) => ids[name]));
		expect(tabs.activeTabId).toBe(ids[expectedActive]);
		expect(win.visits).toEqual(activeName === closeName ? [tabs.active!.url] : []);
		expect(win.stored().tabs).toHaveLength(2);
	});

	it('closing the only tab hides the window and keeps the tab', () => {
		const win = new FakeWindow();
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard');
		const only = tabs.activeTabId!;
		tabs.closeTab(only);
		expect(win.hidden).toBe(1);
		expect(tabs.tabs.map((t) => t.id)).toEqual([only]);
		expect(tabs.activeTabId).toBe(only);
	});

	it('switching navigates, except to the active tab', () => {
		const { win, tabs, a, b } = threeTabs();
		win.visits.length = 0;
		tabs.switchTab(tabs.activeTabId!);
		tabs.switchTab(a);
		expect(win.visits).toEqual(['/a']);
		tabs.switchTab(b);
		expect(win.visits).toEqual(['/a', '/b']);
	});

	it('creates background tabs without navigating, titled by the caller', () => {
		const win = new FakeWindow();
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard');
		const before = tabs.activeTabId;
		tabs.createTab('/o1/p1/permits', 'Hot works permit', false);
		expect(tabs.activeTabId).toBe(before);
		expect(win.visits).toEqual([]);
		expect(tabs.tabs[1]!.title).toBe('Hot works permit');
	});

	it('the active tab follows navigations and takes the page title after it settles', () => {
		const win = new FakeWindow();
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard');
		tabs.noteNavigation('/o1/p1/contracts');
		expect(tabs.active!.url).toBe('/o1/p1/contracts');
		expect(tabs.active!.title).toBe('Contracts');
		win.title = 'Contract C-001 | Mavoli';
		vi.advanceTimersByTime(TITLE_SETTLE_MS);
		expect(tabs.active!.title).toBe('Contract C-001 | Mavoli');

		win.title = 'Mavoli';
		tabs.noteNavigation('/o1/p1/mail');
		vi.advanceTimersByTime(TITLE_SETTLE_MS);
		expect(tabs.active!.title).toBe('Mail');
	});

	it('a title changed in place is taken by the active tab, unless a navigation is still settling', () => {
		const { win, tabs, a, c } = threeTabs();
		tabs.noteNavigation('/c'); // the window arrives at the tab opened last
		vi.runAllTimers();
		tabs.noteTitle('Sign up | Mavoli');
		expect(tabs.active!.title).toBe('Sign up | Mavoli');
		expect(win.stored().tabs[2].title).toBe('Sign up | Mavoli');
		for (const ignored of ['', '  ', 'Mavoli']) tabs.noteTitle(ignored);
		expect(tabs.active!.title).toBe('Sign up | Mavoli');

		tabs.noteNavigation('/o1/mail');
		tabs.noteTitle('Inbox | Mavoli');
		expect(tabs.active!.title).toBe('Mail');
		win.title = 'Inbox | Mavoli';
		vi.advanceTimersByTime(TITLE_SETTLE_MS);
		expect(tabs.active!.title).toBe('Inbox | Mavoli');

		tabs.switchTab(a);
		tabs.noteTitle('Page being left | Mavoli');
		expect(tabs.tabs.find((tab) => tab.id === a)!.title).not.toBe('Page being left | Mavoli');
		expect(tabs.tabs.find((tab) => tab.id === c)!.title).toBe('Inbox | Mavoli');
	});

	it('the page the window opens on gives its tab the page title too', () => {
		const win = new FakeWindow();
		win.title = 'Macquarie Park Commercial Tower | Mavoli';
		const tabs = new DesktopTabs();
		tabs.init(win, '/o1/p1/dashboard');
		expect(tabs.active!.title).toBe('Dashboard');
		vi.advanceTimersByTime(TITLE_SETTLE_MS);
		expect(tabs.active!.title).toBe('Macquarie Park Commercial Tower | Mavoli');
		expect(win.stored().tabs[0].title).toBe('Macquarie Park Commercial Tower | Mavoli');
	});

	it('the navigation of a tab switch does not rewrite the tab it lands on', () => {
		const { tabs, a } = threeTabs();
		tabs.tabs[0]!.title = 'Kept title';
		tabs.switchTab(a);
		tabs.noteNavigation('/a');
		vi.runAllTimers();
		expect(tabs.active!.title).toBe('Kept title');
	});

	it('keeps working when storage throws', () => {
		const win = new FakeWindow();
		win.storage = () => ({
			getItem: () => {
				throw new Error('denied');
			},
			setItem: () => {
				throw new Error('full');
			}
		});
		const tabs = new DesktopTabs();
		tabs.init(win, '/dashboard');
		expect(() => tabs.createTab('/mail')).not.toThrow();
		expect(tabs.tabs).toHaveLength(2);
	});
});
