/**
 * The table engine's reactivity on Svelte's own signals: every atom the engine keeps (its options,
 * each state slice, their combination) is a Svelte signal, so markup that reads a row model or a
 * state slice is redrawn when, and only when, what it read has changed. Row models stay memoised
 * by the engine itself; the signals only tell Svelte who depends on what.
 */
import type { TableReactivityBindings } from '@tanstack/table-core/reactivity';
import { untrack } from 'svelte';

type Updater<T> = T | ((previous: T) => T);
type Listener<T> = ((value: T) => void) | { next?: (value: T) => void };
type Compare<T> = (previous: T, next: T) => boolean;

function notify<T>(listener: Listener<T>, value: T): void {
	if (typeof listener === 'function') listener(value);
	else listener.next?.(value);
}

/** Calls `listener` with every later value of `read` until unsubscribed. */
function subscription<T>(read: () => T, listener: Listener<T>) {
	let first = true;
	const stop = $effect.root(() => {
		$effect(() => {
			const value = read();
			if (first) {
				first = false;
				return;
			}
			untrack(() => notify(listener, value));
		});
	});
	return { unsubscribe: stop };
}

/**
 * A value held in a Svelte signal. `onChange` runs after each change, whoever made it (the engine's
 * own setters included), so the owner can keep related state in step.
 */
export class WritableSignal<T> {
	#value: T;
	readonly #compare: Compare<T>;
	readonly #onChange: (() => void) | undefined;

	constructor(initial: T, options: { compare?: Compare<T>; onChange?: () => void } = {}) {
		this.#value = $state.raw(initial);
		this.#compare = options.compare ?? Object.is;
		this.#onChange = options.onChange;
	}

	get = (): T => this.#value;

	set = (updater: Updater<T>): void => {
		const previous = untrack(() => this.#value);
		const next = typeof updater === 'function' ? (updater as (previous: T) => T)(previous) : updater;
		if (this.#compare(previous, next)) return;
		this.#value = next;
		this.#onChange?.();
	};

	subscribe = (listener: Listener<T>) => subscription(this.get, listener);
}

class ComputedSignal<T> {
	readonly #compute: () => T;
	readonly #compare: Compare<T>;
	#last: { value: T } | null = null;
	readonly #value = $derived.by(() => {
		const next = this.#compute();
		// A value equal to the last one is handed out as that one, so readers comparing by identity
		// (the engine's memoised row models) see no change.
		if (this.#last && this.#compare(this.#last.value, next)) return this.#last.value;
		this.#last = { value: next };
		return next;
	});

	constructor(compute: () => T, compare: Compare<T> = Object.is) {
		this.#compute = compute;
		this.#compare = compare;
	}

	get = (): T => this.#value;

	subscribe = (listener: Listener<T>) => subscription(this.get, listener);
}

/** Bindings for one register table. */
export function runeReactivity(): TableReactivityBindings {
	return {
		createOptionsStore: true,
		wrapExternalAtoms: false,
		addSubscription: () => {},
		batch: (fn) => fn(),
		schedule: (fn) => queueMicrotask(fn),
		untrack: (fn) => untrack(fn),
		createWritableAtom: (value, options) => new WritableSignal(value, { compare: options?.compare }) as never,
		createReadonlyAtom: (fn, options) => new ComputedSignal(fn, options?.compare) as never
	};
}
