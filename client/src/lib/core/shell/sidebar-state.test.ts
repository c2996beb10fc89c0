import { describe, expect, it } from 'vitest';
import { sidebarCookie, sidebarOpenFromCookies } from './sidebar-state';

describe('sidebar cookie', () => {
	it.each([
		['', true],
		['sidebar:state=false', false],
		['a=1; sidebar:state=true; b=2', true],
		['theme=dark;  sidebar:state=false', false],
		['other:sidebar:state=false', true]
	])('%j -> open %s', (cookies, open) => {
		expect(sidebarOpenFromCookies(cookies)).toBe(open);
	});

	it('is written for the whole interface for seven days', () => {
		expect(sidebarCookie(false)).toBe('sidebar:state=false; path=/; max-age=604800');
	});
});
