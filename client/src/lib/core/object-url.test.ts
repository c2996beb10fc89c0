import { describe, expect, it, vi } from 'vitest';
import { ObjectUrlCache } from './object-url';

function countingFetcher(failFor: string[] = []) {
	return vi.fn(async (path: string) => {
		if (failFor.includes(path)) throw new Error(`Could not load ${path}: 404`);
		return new Blob([path]);
	});
}

describe('ObjectUrlCache', () => {
	it('shares one download between users of the same file', async () => {
		const fetcher = countingFetcher();
		const cache = new ObjectUrlCache(4, fetcher);
		const [a, b] = await Promise.all([cache.acquire('/api/avatar/1'), cache.acquire('/api/avatar/1')]);
		expect(a).toBe(b);
		expect(a.startsWith('blob:')).toBe(true);
		expect(fetcher).toHaveBeenCalledTimes(1);
		cache.clear();
	});

	it('does not remember a failed download', async () => {
		const fetcher = countingFetcher(['/api/logo']);
		const cache = new ObjectUrlCache(4, fetcher);
		await expect(cache.acquire('/api/logo')).rejects.toThrow('404');
		await expect(cache.acquire('/api/logo')).rejects.toThrow('404');
		expect(fetcher).toHaveBeenCalledTimes(2);
	});

	it('revokes the oldest idle files beyond its limit, never one in use', async () => {
		const revoke = vi.spyOn(URL, 'revokeObjectURL');
		const cache = new ObjectUrlCache(1, countingFetcher());
		const inUse = await cache.acquire('/in-use');
		const old = await cache.acquire('/old');
		const recent = await cache.acquire('/recent');

		cache.release('/old');
		cache.release('/recent');
		await Promise.resolve();

		expect(revoke.mock.calls.map(([url]) => url)).toEqual([old]);
		expect(revoke).not.toHaveBeenCalledWith(inUse);
		expect(revoke).not.toHaveBeenCalledWith(recent);
		cache.clear();
	});

	it('passes local URLs through without downloading', async () => {
		const fetcher = countingFetcher();
		const cache = new ObjectUrlCache(4, fetcher);
		expect(await cache.acquire('data:image/png;base64,AA')).toBe('data:image/png;base64,AA');
		expect(fetcher).not.toHaveBeenCalled();
	});
});
