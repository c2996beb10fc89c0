import { describe, expect, it } from 'vitest';
import { closeTab, neighbourTab, openTab, readViewState, replaceDocument, tabLabel, viewQuery, type ViewState } from './view-address';

const read = (query: string) => readViewState(new URLSearchParams(query));

describe('readViewState', () => {
	it.each([
		['ids=a,b,c&activeTab=b', { ids: ['a', 'b', 'c'], activeTab: 'b', split: null }],
		['ids=a,b', { ids: ['a', 'b'], activeTab: 'a', split: null }],
		['ids=a,,a,b&activeTab=zz', { ids: ['a', 'b'], activeTab: 'a', split: null }],
		['ids=a,../x,b%2Fc', { ids: ['a'], activeTab: 'a', split: null }],
		['', { ids: [], activeTab: null, split: null }],
		['ids=a,b&viewMode=split&splitLeft=b&splitRight=a', { ids: ['a', 'b'], activeTab: 'a', split: { left: 'b', right: 'a' } }],
		['ids=a,b&viewMode=split', { ids: ['a', 'b'], activeTab: 'a', split: { left: 'a', right: 'b' } }],
		['ids=a&viewMode=split&splitRight=q', { ids: ['a'], activeTab: 'a', split: { left: 'a', right: 'a' } }],
		['viewMode=split', { ids: [], activeTab: null, split: null }]
	])('%s', (query, expected) => {
		expect(read(query)).toEqual(expected);
	});

	it('keeps at most twenty tabs', () => {
		const ids = Array.from({ length: 25 }, (_, index) => `d${index}`).join(',');
		expect(read(`ids=${ids}`).ids).toHaveLength(20);
	});

	it('writes back what it reads', () => {
		const state = read('ids=a,b,c&activeTab=c&viewMode=split&splitLeft=a&splitRight=c');
		expect(viewQuery(state)).toBe('?ids=a,b,c&activeTab=c&viewMode=split&splitLeft=a&splitRight=c');
		expect(read(viewQuery(state).slice(1))).toEqual(state);
	});
});

describe('tab changes', () => {
	const state: ViewState = { ids: ['a', 'b', 'c'], activeTab: 'b', split: { left: 'a', right: 'b' } };

	it('opens a new document as the last, active tab, or activates its tab', () => {
		expect(openTab(state, 'd')).toEqual({ ...state, ids: ['a', 'b', 'c', 'd'], activeTab: 'd' });
		expect(openTab(state, 'a')).toEqual({ ...state, activeTab: 'a' });
	});

	it.each([
		['the active tab: the next one becomes active and split view ends', 'b', { ids: ['a', 'c'], activeTab: 'c', split: null }],
		['the last active tab: the one before becomes active', 'c', { ids: ['a', 'b'], activeTab: 'b', split: { left: 'a', right: 'b' } }],
		['an unknown tab: nothing changes', 'q', state]
	])('closing %s', (_name, id, expected) => {
		const start = id === 'c' ? { ...state, activeTab: 'c' } : state;
		const closed = closeTab(start, id);
		expect(closed).toEqual(id === 'c' ? { ...expected, activeTab: 'b' } : expected);
	});

	it('replaces a revision in its tab and in split view', () => {
		expect(replaceDocument(state, 'b', 'b2')).toEqual({ ids: ['a', 'b2', 'c'], activeTab: 'b2', split: { left: 'a', right: 'b2' } });
	});

	it('merges the tab when the chosen revision is already open', () => {
		expect(replaceDocument(state, 'b', 'c')).toEqual({ ids: ['a', 'c'], activeTab: 'c', split: { left: 'a', right: 'c' } });
	});

	it('moves to neighbouring tabs, wrapping round', () => {
		expect([neighbourTab(state, 1), neighbourTab(state, -1)]).toEqual(['c', 'a']);
		expect(neighbourTab({ ...state, activeTab: 'c' }, 1)).toBe('a');
	});
});

describe('tabLabel', () => {
	it.each([
		[{ documentNumber: 'A-101', title: 'Ground floor plan', fileName: 'a.pdf' }, 'A-101 - Ground floor plan'],
		[{ documentNumber: '', title: null, fileName: 'scan.pdf' }, 'No Number - scan.pdf'],
		[{}, 'No Number - Untitled']
	])('%j → %s', (document, label) => {
		expect(tabLabel(document)).toBe(label);
	});
});
