import { describe, expect, it } from 'vitest';
import { firstThenPool, runPool } from './scheduler';

/** Work whose every call waits until the test lets it finish; records what ran together. */
function gatedWork() {
	const started: number[] = [];
	const waiting = new Map<number, () => void>();
	let running = 0;
	let most = 0;
	const work = async (item: number) => {
		started.push(item);
		running++;
		most = Math.max(most, running);
		await new Promise<void>((resolve) => waiting.set(item, resolve));
		running--;
		return item * 10;
	};
	const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
	const finish = async (item: number) => {
		waiting.get(item)!();
		waiting.delete(item);
		await settle();
	};
	return { work, started, waiting, finish, settle, most: () => most };
}

describe('pool', () => {
	it.each([
		[10, 4, 4],
		[3, 4, 3],
		[5, 1, 1]
	])('%i items with a limit of %i run %i together, in order', async (count, limit, together) => {
		const gate = gatedWork();
		const items = Array.from({ length: count }, (_, index) => index);
		const done = runPool(items, limit, gate.work, new AbortController().signal);
		await gate.settle();
		expect(gate.started).toEqual(items.slice(0, together));
		while (gate.waiting.size > 0) await gate.finish(Math.min(...gate.waiting.keys()));
		expect(await done).toEqual(items.map((item) => item * 10));
		expect(gate.started).toEqual(items);
		expect(gate.most()).toBe(together);
	});

	it('starts nothing more once cancelled', async () => {
		const gate = gatedWork();
		const controller = new AbortController();
		const done = runPool([0, 1, 2, 3, 4, 5], 2, gate.work, controller.signal);
		await gate.settle();
		controller.abort();
		await gate.finish(0);
		await gate.finish(1);
		expect(await done).toEqual([0, 10, undefined, undefined, undefined, undefined]);
		expect(gate.started).toEqual([0, 1]);
	});
});

describe('first file, then a pool of four', () => {
	it('runs the first alone, learns from it, then the rest four at a time with what it learned', async () => {
		const gate = gatedWork();
		const learnedBy: (string | null)[] = [];
		const before: [string | null, number][] = [];
		const done = firstThenPool(
			[1, 2, 3, 4, 5, 6],
			{
				first: gate.work,
				learn: (result) => `from ${result}`,
				beforeRest: (learned, remaining) => before.push([learned, remaining]),
				rest: (item, learned) => {
					learnedBy.push(learned);
					return gate.work(item);
				}
			},
			new AbortController().signal
		);
		await gate.settle();
		expect(gate.started).toEqual([1]);
		await gate.finish(1);
		expect(before).toEqual([['from 10', 5]]);
		expect(gate.started).toEqual([1, 2, 3, 4, 5]);
		for (const item of [2, 3, 4, 5, 6]) await gate.finish(item);
		expect(await done).toEqual([10, 20, 30, 40, 50, 60]);
		expect(learnedBy).toEqual(Array(5).fill('from 10'));
		expect(gate.most()).toBe(4);
	});

	it('processes a single item alone without learning', async () => {
		let learned = false;
		const results = await firstThenPool(
			[7],
			{
				first: async (item) => item,
				learn: () => {
					learned = true;
					return null;
				},
				rest: async () => 0
			},
			new AbortController().signal
		);
		expect(results).toEqual([7]);
		expect(learned).toBe(false);
	});

	it('starts none of the rest when cancelled during the first', async () => {
		const controller = new AbortController();
		const rest: number[] = [];
		const results = await firstThenPool(
			[1, 2, 3],
			{
				first: async (item) => {
					controller.abort();
					return item;
				},
				learn: () => null,
				rest: async (item) => {
					rest.push(item);
					return item;
				}
			},
			controller.signal
		);
		expect(results).toEqual([1, undefined, undefined]);
		expect(rest).toEqual([]);
	});
});
