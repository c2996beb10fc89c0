import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GlobalSearch, groupResults, hitHref, SEARCH_DEBOUNCE_MS, type SearchScope } from './search.svelte';
import { reachableGroups, searchSettingsEntries } from './search-catalogue';

const inProject: SearchScope = { organisationId: 'o1', projectId: 'p1', settingsPage: false };
const onSettings: SearchScope = { organisationId: null, projectId: null, settingsPage: true };

const hit = (id: string, category: string) => ({ id, title: `T${id}`, url: `/x/${id}`, category });

describe('GlobalSearch', () => {
	beforeEach(() => vi.useFakeTimers());
	afterEach(() => vi.useRealTimers());

	it.each(['', 'a', ' b ', '   '])('%j clears the results and sends nothing', (query) => {
		const remote = vi.fn(async () => ({}));
		const search = new GlobalSearch(remote);
		search.groups = [{ key: 'mail', label: 'Mail', hits: [hit('1', 'mail')] }];
		search.setQuery(query, inProject);
		vi.runAllTimers();
		expect(search.groups).toEqual([]);
		expect(remote).not.toHaveBeenCalled();
	});

	it('searches once, 300 ms after the last keystroke, with the trimmed text', async () => {
		const remote = vi.fn(async () => ({ mail: [hit('1', 'mail')] }));
		const search = new GlobalSearch(remote);
		search.setQuery('pe', inProject);
		vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS - 1);
		search.setQuery(' per ', inProject);
		vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS - 1);
		expect(remote).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(1);
		expect(remote).toHaveBeenCalledTimes(1);
		expect(remote).toHaveBeenCalledWith('per', inProject);
		expect(search.groups.map((g) => g.label)).toEqual(['Mail']);
		expect(search.answered).toBe(true);
	});

	it('dropping below two characters cancels a pending search', () => {
		const remote = vi.fn(async () => ({}));
		const search = new GlobalSearch(remote);
		search.setQuery('per', inProject);
		search.setQuery('p', inProject);
		vi.runAllTimers();
		expect(remote).not.toHaveBeenCalled();
	});

	it('keeps the previous results when a search fails', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const remote = vi.fn(async () => ({ mail: [hit('1', 'mail')] }));
		const search = new GlobalSearch(remote);
		search.setQuery('mail', inProject);
		await vi.runAllTimersAsync();
		remote.mockRejectedValueOnce(new Error('offline'));
		search.setQuery('mail2', inProject);
		await vi.runAllTimersAsync();
		expect(search.groups.map((g) => g.hits.length)).toEqual([1]);
		expect(search.searching).toBe(false);
	});

	it('ignores an answer that arrives after the query changed', async () => {
		let answerSlow: (value: unknown) => void = () => {};
		const remote = vi
			.fn<(q: string) => Promise<unknown>>()
			.mockImplementationOnce(() => new Promise((resolve) => (answerSlow = resolve)))
			.mockImplementationOnce(async () => ({ permits: [hit('2', 'permits')] }));
		const search = new GlobalSearch(remote);
		search.setQuery('slow', inProject);
		await vi.runAllTimersAsync();
		search.setQuery('fast', inProject);
		await vi.runAllTimersAsync();
		answerSlow({ mail: [hit('1', 'mail')] });
		await vi.runAllTimersAsync();
		expect(search.groups.map((g) => g.key)).toEqual(['permits']);
	});

	it('searches the personal settings entries locally on settings pages', async () => {
		const remote = vi.fn(async () => ({}));
		const search = new GlobalSearch(remote);
		search.setQuery('password', onSettings);
		await vi.runAllTimersAsync();
		expect(remote).not.toHaveBeenCalled();
		expect(search.groups).toHaveLength(1);
		expect(search.groups[0]!.label).toBe('Settings');
		expect(search.groups[0]!.hits.map((h) => h.title)).toEqual(['Security & Access']);
	});
});

describe('search results', () => {
	it('are grouped under their labels in the fixed order, empty groups dropped', () => {
		const groups = groupResults({
			permits: [hit('1', 'permits')],
			mail: [hit('2', 'mail')],
			incidents: [hit('3', 'incidents')],
			photos: [],
			custom_things: [hit('4', 'custom_things')]
		});
		expect(groups.map((g) => g.label)).toEqual(['Mail', 'Incidents & Injuries', 'Permits', 'Custom Things']);
	});

	it('drops malformed hits and repeated ids, which would break the keyed list', () => {
		const [group] = groupResults({
			directory: [hit('1', 'directory'), { id: 1, title: 'Same id as a number', url: '/x' }, { title: 'No id', url: '/y' }, hit('2', 'directory')]
		});
		expect(group!.hits.map((h) => h.id)).toEqual(['1', '2']);
	});

	it.each([
		['project', { organisationId: 'o1', projectId: 'p1' }, '/o1/p1/permits/7'],
		['organisation', { organisationId: 'o1' }, '/o1/permits/7'],
		['settings', {}, '/permits/7']
	] as const)('a hit chosen in the %s context opens inside it', (context, ids, href) => {
		expect(hitHref({ url: '/permits/7' }, context, ids)).toBe(href);
	});

	it('settings entries match title, subtitle or keywords', () => {
		expect(searchSettingsEntries('SIGNATURE').map((e) => e.title)).toEqual(['Mail Settings']);
		expect(searchSettingsEntries('profile').map((e) => e.title)).toEqual(['Profile']);
		expect(searchSettingsEntries('licence').map((e) => e.title)).toEqual(['Personal Documents']);
		expect(searchSettingsEntries('zzz')).toEqual([]);
	});
});

describe('reachableGroups', () => {
	const O = '3f2504e0-4f89-11d3-9a0c-0305e82c3301';
	it('offers only hits whose page is built, and drops groups left empty', () => {
		const groups = [
			{ key: 'permits', label: 'Permits', hits: [hit('permit', 'permits')] },
			{ key: 'settings', label: 'Settings', hits: [hit('settings', 'settings'), hit('permissions', 'settings')] }
		];
		const hrefs: Record<string, string> = {
			permit: `/${O}/42/permits/register/7`,
			settings: `/${O}/42/settings`,
			permissions: `/${O}/42/permissions`
		};
		const reachable = reachableGroups(groups, (h) => hrefs[h.id]!);
		expect(reachable.map((g) => [g.key, g.hits.map((h) => h.id)])).toEqual([['settings', ['settings', 'permissions']]]);
	});
});
