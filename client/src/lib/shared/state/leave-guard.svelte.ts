/**
 * Stops an in-interface navigation away from a page with unsaved changes and asks first. The page
 * hands `check` to SvelteKit's `beforeNavigate`; `pending` holds where the user wanted to go
 * while the question is shown. Closing the window is not asked about here.
 */
export interface GuardedNavigation {
	type: string;
	to: { url: URL } | null;
	cancel(): void;
}

export class LeaveGuard {
	/** The address the user tried to open, while the question is shown. */
	pending = $state<string | null>(null);
	readonly #isDirty: () => boolean;
	#letNextThrough = false;

	constructor(isDirty: () => boolean) {
		this.#isDirty = isDirty;
	}

	check(navigation: GuardedNavigation): void {
		if (this.#letNextThrough) {
			this.#letNextThrough = false;
			return;
		}
		if (navigation.type === 'leave' || !navigation.to || !this.#isDirty()) return;
		navigation.cancel();
		const { pathname, search, hash } = navigation.to.url;
		this.pending = `${pathname}${search}${hash}`;
	}

	/** Goes where the user wanted, dropping the changes. */
	async leave(go: (path: string) => Promise<void>): Promise<void> {
		const target = this.pending;
		this.pending = null;
		if (target === null) return;
		this.#letNextThrough = true;
		try {
			await go(target);
		} finally {
			this.#letNextThrough = false;
		}
	}

	stay(): void {
		this.pending = null;
	}
}
