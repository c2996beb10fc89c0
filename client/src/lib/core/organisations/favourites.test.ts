import { describe, expect, it, vi } from 'vitest';
import { FavouriteList, isInterfacePath, type FavouriteCalls } from './favourites.svelte';
import type { CallOutcome } from './service-calls';

const ok = (answer: Record<string, unknown> = {}): CallOutcome => ({ ok: true, status: 200, answer: { success: true, ...answer } });
const failed = (answer: Record<string, unknown> | null = null): CallOutcome => ({ ok: false, status: 500, answer });
const saved = { id: 'f1', name: 'Permits', url: '/o1/p1/permits', description: null };

function list(calls: Partial<FavouriteCalls>) {
	return new FavouriteList({
		list: vi.fn(async () => ok({ data: [saved] })),
		add: vi.fn(async () => failed()),
		remove: vi.fn(async () => failed()),
		...calls
	});
}

describe('FavouriteList', () => {
	it('refuses a draft without name or URL before asking the service', async () => {
		const add = vi.fn();
		const subject = list({ add });
		expect(await subject.add({ name: '  ', url: '/x', description: '' })).toEqual({
			ok: false,
			notice: 'Name and URL are required'
		});
		expect(await subject.add({ name: 'X', url: ' ', description: '' })).toMatchObject({ ok: false });
		expect(add).not.toHaveBeenCalled();
	});

	it('adds the record the service answers, trimmed on the way out', async () => {
		const add = vi.fn(async () => ok({ data: { id: 'f2', name: 'Mail', url: '/o1/p1/mail' } }));
		const subject = list({ add });
		await subject.load();
		expect(await subject.add({ name: ' Mail ', url: '/o1/p1/mail', description: ' inbox ' })).toEqual({
			ok: true,
			notice: 'Favourite added successfully'
		});
		expect(add).toHaveBeenCalledWith({ name: 'Mail', url: '/o1/p1/mail', description: 'inbox' });
		expect(subject.items.map((f) => f.id)).toEqual(['f1', 'f2']);
	});

	it.each([
		['load', (s: FavouriteList) => s.load(), 'Failed to load favourites'],
		['add', (s: FavouriteList) => s.add({ name: 'a', url: '/a', description: '' }), 'Failed to add favourite'],
		['delete', (s: FavouriteList) => s.remove('f1'), 'Failed to delete favourite']
	])('reports a failed %s with the fixed text, or the service error', async (_case, act, text) => {
		expect(await act(list({ list: async () => failed() }))).toEqual({ ok: false, notice: text });
		const withError = list({
			list: async () => failed({ error: 'Session expired' }),
			add: async () => failed({ error: 'Session expired' }),
			remove: async () => failed({ error: 'Session expired' })
		});
		expect(await act(withError)).toEqual({ ok: false, notice: 'Session expired' });
	});

	it('keeps the item when the service refuses the deletion, drops it when accepted', async () => {
		const subject = list({ remove: vi.fn().mockResolvedValueOnce(failed()).mockResolvedValueOnce(ok()) });
		await subject.load();
		await subject.remove('f1');
		expect(subject.items).toHaveLength(1);
		expect(await subject.remove('f1')).toEqual({ ok: true, notice: 'Favourite deleted successfully' });
		expect(subject.items).toEqual([]);
	});
});

describe('isInterfacePath', () => {
	it.each([
		['/o1/p1/permits?status=open', true],
		['/dashboard', true],
		['//evil.example/x', false],
		['/\\evil.example', false],
		['https://evil.example', false],
		['javascript:alert(1)', false],
		['', false]
	])('%j → %s', (url, expected) => {
		expect(isInterfacePath(url)).toBe(expected);
	});
});
