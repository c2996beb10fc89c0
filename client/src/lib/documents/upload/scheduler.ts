/**
 * Running "AI Complete": the first file alone (its result may teach patterns for the rest), then the
 * remaining files at most `limit` at a time. A cancelled signal starts nothing further; the work
 * already running is told through the same signal.
 */

export type Worker<T, R> = (item: T, signal: AbortSignal) => Promise<R>;

/** Runs `work` over `items` with at most `limit` running together, in the items' order. */
export async function runPool<T, R>(
	items: readonly T[],
	limit: number,
	work: Worker<T, R>,
	signal: AbortSignal
): Promise<(R | undefined)[]> {
	const results: (R | undefined)[] = new Array(items.length).fill(undefined);
	let next = 0;
	const lane = async () => {
		while (!signal.aborted && next < items.length) {
			const index = next++;
			results[index] = await work(items[index]!, signal);
		}
	};
	const lanes = Math.max(1, Math.min(limit, items.length));
	await Promise.all(Array.from({ length: lanes }, lane));
	return results;
}

export interface FirstThenPoolSteps<T, R, P> {
	/** The first item, processed with nothing learned yet. */
	first: (item: T, signal: AbortSignal) => Promise<R>;
	/** What the first result teaches (null: nothing). */
	learn: (result: R) => P | null;
	/** Called before the rest starts, with what was learned. */
	beforeRest?: (learned: P | null, remaining: number) => void;
	rest: (item: T, learned: P | null, signal: AbortSignal) => Promise<R>;
}

/** The first item alone, then the rest in a pool of `limit` with what the first taught. */
export async function firstThenPool<T, R, P>(
	items: readonly T[],
	steps: FirstThenPoolSteps<T, R, P>,
	signal: AbortSignal,
	limit = 4
): Promise<(R | undefined)[]> {
	if (items.length === 0 || signal.aborted) return items.map(() => undefined);
	const first = await steps.first(items[0]!, signal);
	const remaining = items.slice(1);
	if (remaining.length === 0 || signal.aborted) return [first, ...remaining.map(() => undefined)];
	const learned = steps.learn(first);
	steps.beforeRest?.(learned, remaining.length);
	const rest = await runPool(remaining, limit, (item, s) => steps.rest(item, learned, s), signal);
	return [first, ...rest];
}
