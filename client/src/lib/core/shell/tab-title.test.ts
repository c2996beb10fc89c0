import { describe, expect, it } from 'vitest';
import { tabLabel, tabTitleFromPath } from './tab-title';

describe('tabTitleFromPath', () => {
	it.each([
		['/dashboard', 'Dashboard'],
		['/auth?returnTo=%2Fdashboard', 'Sign In'],
		['/o1/p1/contracts/budget', 'Budget'],
		// The last known word wins over a later short segment that is not known.
		['/o1/p1/documents/upload', 'Documents'],
		['/o1/p1/quality', 'Quality & Safety'],
		['/o1/p1/site-diary', 'Site Diary'],
		// 15 characters or more is never a title, even when it is a word...
		['/3f2504e0-4f89-11d3-9a0c-0305e82c3301/quantity-surveyors', 'New Tab'],
		// ...unless a tool names its pages with it.
		['/3f2504e0-4f89-11d3-9a0c-0305e82c3301/method-statements', 'Method Statements'],
		['/o1/p1/chat', 'AI Chat'],
		// A long id at the end: the title comes from an earlier short segment.
		['/o1/p1/permits/3f2504e0-4f89-11d3-9a0c-0305e82c3301', 'Permits'],
		['/0123456789abcdef/9876543210fedcba', 'New Tab'],
		['/', 'New Tab'],
		['', 'New Tab'],
		['/exactly-15-chars', 'New Tab'],
		['/fourteen-chars', 'Fourteen Chars']
	])('%s -> %s', (path, title) => {
		expect(tabTitleFromPath(path)).toBe(title);
	});
});

describe('tabLabel', () => {
	it.each([
		['Harbour Tower | Dashboard | Mavoli', 'Harbour Tower | Dashboard'],
		['Permissions | Mavoli', 'Permissions'],
		['Mavoli', 'Mavoli'],
		['Mavoli Tower Dashboard', 'Mavoli Tower Dashboard'],
		['Mail', 'Mail']
	])('%s -> %s', (title, label) => {
		expect(tabLabel(title)).toBe(label);
	});
});
