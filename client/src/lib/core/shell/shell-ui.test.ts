import { describe, expect, it } from 'vitest';
import { ShellUi } from './shell-ui.svelte';

function fakeWindow(width: number) {
	const listeners: (() => void)[] = [];
	const query = {
		matches: false,
		addEventListener: (_: string, listener: () => void) => listeners.push(listener),
		removeEventListener: () => undefined
	};
	const win = {
		matchMedia: (text: string) => {
			query.matches = width <= Number(/max-width: (\d+)px/.exec(text)?.[1]);
			return query as unknown as MediaQueryList;
		},
		resize(to: number) {
			query.matches = to <= 960;
			listeners.forEach((listener) => listener());
		}
	};
	return win;
}

describe('sidebar width', () => {
	it.each([
		['a wide window keeps the stored choice', 1400, true, true],
		['a wide window keeps a closed sidebar closed', 1400, false, false],
		['an 800 pixel window narrows it to icons', 800, true, false]
	])('%s', (_case, width, stored, shown) => {
		const shell = new ShellUi(() => undefined);
		shell.sidebarOpen = stored;
		shell.followWidth(fakeWindow(width));
		expect(shell.sidebarShown).toBe(shown);
	});

	it('opens for the moment in a narrow window without changing the stored choice', () => {
		const shell = new ShellUi(() => undefined);
		shell.sidebarOpen = false;
		const win = fakeWindow(800);
		shell.followWidth(win);
		shell.toggleSidebar();
		expect([shell.sidebarShown, shell.sidebarOpen]).toEqual([true, false]);
		win.resize(1400);
		expect(shell.sidebarShown).toBe(false);
		win.resize(800);
		expect(shell.sidebarShown).toBe(false);
	});
});
