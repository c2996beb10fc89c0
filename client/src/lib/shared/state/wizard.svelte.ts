/**
 * A stepped flow: which step shows, the steps there are (they may depend on earlier choices, e.g.
 * a host organisation has a payment step), and moving forward, back or to a step.
 */
export interface WizardStep<Key extends string> {
	key: Key;
	label: string;
}

export class Wizard<Key extends string> {
	step: Key = $state() as Key;
	readonly #steps: () => readonly WizardStep<Key>[];

	readonly steps = $derived.by(() => this.#steps());
	readonly index = $derived(this.steps.findIndex((entry) => entry.key === this.step));
	readonly isFirst = $derived(this.index <= 0);
	readonly isLast = $derived(this.index === this.steps.length - 1);

	constructor(steps: () => readonly WizardStep<Key>[], start?: Key) {
		this.#steps = steps;
		const first = steps()[0];
		if (!first) throw new Error('A wizard needs at least one step');
		this.step = start !== undefined && steps().some((entry) => entry.key === start) ? start : first.key;
	}

	/** The step after the current one; the last step stays where it is. */
	next(): void {
		const following = this.steps[this.index + 1];
		if (following) this.step = following.key;
	}

	back(): void {
		const previous = this.steps[this.index - 1];
		if (previous && this.index > 0) this.step = previous.key;
	}

	/** Goes to `key` when the flow has that step; false (and no move) otherwise. */
	goTo(key: Key): boolean {
		if (!this.steps.some((entry) => entry.key === key)) return false;
		this.step = key;
		return true;
	}
}
