import { describe, expect, it } from 'vitest';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import { FavouriteList, isInterfacePath } from './favourites.svelte';

const saved = { id: 'f1', name: 'Permits', url: '/o1/p1/permits', description: null };
const listed: FakeAnswer = { status: 200, body: { success: true, data: [saved] } };
const accepted: FakeAnswer = { status: 200, body: { success: true } };

describe('FavouriteList', () => {
	it('refuses a draft without name or URL before asking the service', async () => {
		const service = fakeService(accepted);
		const subject = new FavouriteList();
		expect(await subject.add({ name: '  ', url: '/x', description: '' })).toEqual({
			ok: false,
			notice: 'Name and URL are required'
		});
		expect(await subject.add({ name: 'X', url: ' ', description: '' })).toMatchObject({ ok: false });
		expect(service.sent).toEqual([]);
	});

	it('adds the record the service answers, trimmed on the way out', async () => {
		const service = fakeService(listed, { status: 200, body: { success: true, data: { id: 'f2', name: 'Mail', url: '/o1/p1/mail' } } });
		const subject = new FavouriteList();
		await subject.load();
		expect(await subject.add({ name: ' Mail ', url: '/o1/p1/mail', description: ' inbox ' })).toEqual({
			ok: true,
			notice: 'Favourite added successfully'
		});
		expect(service.sent[1]).toEqual({
			method: 'POST',
			path: '/api/favorites',
			body: { name: 'Mail', url: '/o1/p1/mail', description: 'inbox' }
		});
		expect(subject.items.map((f) => f.id)).toEqual(['f1', 'f2']);
	});

	it('reads the list again when an addition is accepted without its record', async () => {
		const service = fakeService(accepted, { status: 200, body: { success: true, favorites: [saved] } });
		const subject = new FavouriteList();
		expect(await subject.add({ name: 'Permits', url: '/o1/p1/permits', description: '' })).toMatchObject({ ok: true });
		expect(service.sent.map((request) => request.method)).toEqual(['POST', 'GET']);
		expect(subject.items).toEqual([saved]);
	});

	it.each([
		['load', (s: FavouriteList) => s.load(), 'Failed to load favourites'],
		['add', (s: FavouriteList) => s.add({ name: 'a', url: '/a', description: '' }), 'Failed to add favourite'],
		['delete', (s: FavouriteList) => s.remove('f1'), 'Failed to delete favourite']
	])('reports a failed %s with the fixed text, or the service error', async (_case, act, text) => {
		fakeService({ status: 500, body: {} });
		expect(await act(new FavouriteList())).toEqual({ ok: false, notice: text });
		fakeService({ status: 401, body: { success: false, error: 'Session expired' } });
		expect(await act(new FavouriteList())).toEqual({ ok: false, notice: 'Session expired' });
	});

	it('keeps the item when the service refuses the deletion, drops it when accepted', async () => {
		const service = fakeService(listed, { status: 500, body: { success: false } }, accepted);
		const subject = new FavouriteList();
		await subject.load();
		await subject.remove('f1');
		expect(subject.items).toHaveLength(1);
		expect(await subject.remove('f1')).toEqual({ ok: true, notice: 'Favourite deleted successfully' });
		expect(subject.items).toEqual([]);
		expect(service.sent[2]).toMatchObject({ method: 'DELETE', path: '/api/favorites?id=f1' });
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
