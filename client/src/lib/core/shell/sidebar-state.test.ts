import { describe, expect, it } from 'vitest';
import { readSidebarOpen, sidebarCookie, sidebarStateFromCookies, storeSidebarOpen } from './sidebar-state';

describe('sidebar cookie', () => {
	it.each([
		['', null],
		['sidebar:state=false', false],
		['a=1; sidebar:state=true; b=2', true],
		['theme=dark;  sidebar:state=false', false],
		['other:sidebar:state=false', null]
	])('%j -> open %s', (cookies, open) => {
		expect(sidebarStateFromCookies(cookies)).toBe(open);
	});

	it('is written for the whole interface for seven days', () => {
		expect(sidebarCookie(false)).toBe('sidebar:state=false; path=/; max-age=604800');
	});
});

/** A document whose cookie jar keeps nothing, as on the desktop window's app:// pages. */
const cookielessDocument = () => ({
	get cookie() {
		return '';
	},
	set cookie(_value: string) {}
});

function memoryStorage() {
	const values = new Map<string, string>();
	return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value) };
}

describe('sidebar open state', () => {
	it('survives without a cookie jar through local storage', () => {
		const storage = memoryStorage();
		const doc = cookielessDocument();
		expect(readSidebarOpen(doc, storage)).toBe(true);
		storeSidebarOpen(false, doc, storage);
		expect(readSidebarOpen(doc, storage)).toBe(false);
		storeSidebarOpen(true, doc, storage);
		expect(readSidebarOpen(doc, storage)).toBe(true);
	});

	it('prefers the cookie where there is one', () => {
		const storage = memoryStorage();
		storage.setItem('sidebar:state', 'true');
		expect(readSidebarOpen({ cookie: 'sidebar:state=false' }, storage)).toBe(false);
	});
});
