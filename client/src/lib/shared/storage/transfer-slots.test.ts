import { describe, expect, it } from 'vitest';
import { TransferSlots } from './transfer-slots';

/** A transfer that ends only when the test says so. */
function held() {
	let finish!: () => void;
	let fail!: (error: Error) => void;
	const promise = new Promise<string>((resolve, reject) => {
		finish = () => resolve('done');
		fail = reject;
	});
	return { promise, finish, fail };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('transfer slots', () => {
	it('moves at most the limit together and starts the waiting ones in order as slots free, also after a failure', async () => {
		const slots = new TransferSlots(2);
		const transfers = [held(), held(), held(), held()];
		const started: number[] = [];
		const runs = transfers.map((transfer, index) =>
			slots.run(() => {
				started.push(index);
				return transfer.promise;
			})
		);
		await settle();
		expect(started).toEqual([0, 1]);
		expect([slots.running, slots.waiting]).toEqual([2, 2]);

		transfers[1]!.fail(new Error('Network error during upload'));
		await expect(runs[1]).rejects.toThrow('Network error during upload');
		await settle();
		expect(started).toEqual([0, 1, 2]);

		transfers[0]!.finish();
		transfers[2]!.finish();
		await settle();
		expect(started).toEqual([0, 1, 2, 3]);
		transfers[3]!.finish();
		await expect(Promise.all([runs[0], runs[2], runs[3]])).resolves.toEqual(['done', 'done', 'done']);
		expect([slots.running, slots.waiting]).toEqual([0, 0]);
	});

	it('a transfer cancelled while waiting never starts and gives up its place', async () => {
		const slots = new TransferSlots(1);
		const first = held();
		const started: string[] = [];
		const running = slots.run(() => (started.push('first'), first.promise));
		const controller = new AbortController();
		const waiting = slots.run(() => (started.push('cancelled'), Promise.resolve('never')), controller.signal);
		const next = slots.run(() => (started.push('next'), Promise.resolve('next')));

		controller.abort();
		await expect(waiting).rejects.toThrow('Upload cancelled');
		expect(slots.waiting).toBe(1);
		first.finish();
		await expect(Promise.all([running, next])).resolves.toEqual(['done', 'next']);
		expect(started).toEqual(['first', 'next']);
	});

	it('refuses a limit below one', () => {
		expect(() => new TransferSlots(0)).toThrow(RangeError);
	});
});
