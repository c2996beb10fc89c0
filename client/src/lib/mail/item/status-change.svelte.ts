/**
 * Changing the status of one mail or of several: the dialog's choice (the current status first),
 * saving on every mail at once, and the outcome texts. Also the response dialog of one mail.
 */
import { fillCount } from '$lib/shared/register/engine';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import type { Choice, MailScope } from '../mail-data';
import { setResponse, setStatus } from '../mail-service';

export const STATUS_TEXTS = {
	title: 'Change mail status',
	one: 'Select a new status for this mail item.',
	many: 'Select a new status for the selected mail items.',
	saved: 'Status updated successfully',
	removed: 'Status removed successfully',
	bulkSaved: (n: number) => fillCount('Successfully updated status for {n} mail item{s}', n),
	failed: 'Failed to update status'
} as const;

export interface StatusSetup {
	scope: () => MailScope;
	/** After a save that changed anything. */
	saved: () => unknown;
	notifier?: Notifier;
	set?: typeof setStatus;
}

export class StatusChangeState {
	open = $state(false);
	busy = $state(false);
	ids = $state.raw<string[]>([]);
	statuses = $state.raw<Choice[]>([]);
	chosen = $state<string | null>(null);
	readonly #setup: StatusSetup;

	constructor(setup: StatusSetup) {
		this.#setup = setup;
	}

	get description(): string {
		return this.ids.length > 1 ? STATUS_TEXTS.many : STATUS_TEXTS.one;
	}

	show(ids: readonly string[], statuses: readonly Choice[], current: string | null = null): void {
		this.ids = [...ids];
		this.statuses = [...statuses];
		this.chosen = current;
		this.open = true;
	}

	setOpen(next: boolean): void {
		if (!next && this.busy) return;
		this.open = next;
	}

	/** Sets the chosen status (or none) on every mail at once; any failure says so and keeps the dialog open. */
	async save(remove = false): Promise<boolean> {
		if (this.ids.length === 0 || this.busy) return false;
		const status = remove ? null : this.chosen;
		const notifier = this.#setup.notifier ?? toastNotifier;
		const set = this.#setup.set ?? setStatus;
		this.busy = true;
		try {
			const results = await Promise.allSettled(this.ids.map((id) => set(this.#setup.scope(), id, status)));
			const failed = results.filter((result) => result.status === 'rejected' || !result.value.ok).length;
			if (failed > 0) {
				notifier.error(STATUS_TEXTS.failed);
				if (failed < this.ids.length) this.#setup.saved();
				return false;
			}
			if (this.ids.length > 1) notifier.success(STATUS_TEXTS.bulkSaved(this.ids.length));
			else notifier.success(remove ? STATUS_TEXTS.removed : STATUS_TEXTS.saved);
			this.open = false;
			this.#setup.saved();
			return true;
		} finally {
			this.busy = false;
		}
	}
}

export const RESPONSE_TEXTS = {
	title: 'Change mail response',
	description: 'Update the response type and due date for this mail item.',
	saved: 'Response updated successfully',
	failed: 'Failed to update response'
} as const;

export class ResponseChangeState {
	open = $state(false);
	busy = $state(false);
	response = $state<string | null>(null);
	/** YYYY-MM-DD as the date field holds it. */
	day = $state('');
	readonly #setup: StatusSetup & { id: () => string };

	constructor(setup: StatusSetup & { id: () => string }) {
		this.#setup = setup;
	}

	show(response: string | null, responseDate: string | null | undefined): void {
		this.response = response;
		this.day = (responseDate ?? '').slice(0, 10);
		this.open = true;
	}

	async save(clear = false): Promise<boolean> {
		if (this.busy) return false;
		const notifier = this.#setup.notifier ?? toastNotifier;
		this.busy = true;
		try {
			const response = clear ? null : this.response;
			const date = clear || !this.day ? null : `${this.day}T00:00:00.000Z`;
			const result = await setResponse(this.#setup.scope(), this.#setup.id(), response, date);
			if (!result.ok) {
				notifier.error(RESPONSE_TEXTS.failed);
				return false;
			}
			notifier.success(RESPONSE_TEXTS.saved);
			this.open = false;
			this.#setup.saved();
			return true;
		} finally {
			this.busy = false;
		}
	}
}
