import { describe, expect, it, vi } from 'vitest';
import { FakeHttpBridge, stubDesktop } from '$test/fake-host';
import { fetchMailOverdueCount } from './mail-overdue';

describe('fetchMailOverdueCount', () => {
	it.each([
		[200, { success: true, count: 3 }, 3],
		[200, { success: true, count: 'three' }, 0],
		[200, { success: false, count: 3 }, 0],
		[500, { success: true, count: 3 }, 0]
	])('status %i with %j -> %i', async (status, answer, count) => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const bridge = new FakeHttpBridge({ status, chunks: [new TextEncoder().encode(JSON.stringify(answer))] });
		stubDesktop(bridge.invoke);
		expect(await fetchMailOverdueCount('o1', 'p1')).toBe(count);
		expect(bridge.argsOf('http.fetch')[0]?.url).toBe('https://service.test/api/project/o1/p1/mail/overdue-count');
	});
});
