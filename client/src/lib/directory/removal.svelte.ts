/**
 * Removing the selected people from an organisation or a project: asked once for all of them
 * (also those the current filter hides), one request each, all at once. Those removed leave the
 * selection and the list; those refused stay selected and in the dialog, so trying again removes
 * only them.
 */
import { runBulkDelete } from '$lib/shared/register/engine';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { removePerson, REMOVE_FAILURE, type RemovalPlace } from './directory-data';

export interface RemovalEffects {
	/** Drops removed people from the register's selection. */
	deselect(ids: string[]): void;
	/** Loads the page's records again. */
	reload(): Promise<void>;
}

export function removalText(count: number, where: 'organisation' | 'project'): string {
	return `This will remove ${count} ${count === 1 ? 'person' : 'people'} from this ${where}. This cannot be undone.`;
}

export class PeopleRemoval<P extends { id: string }> {
	open = $state(false);
	busy = $state(false);
	pending = $state.raw<P[]>([]);

	readonly #place: () => RemovalPlace;
	readonly #effects: RemovalEffects;
	readonly #notify: Notifier;
	readonly #removeOne: (place: RemovalPlace, person: P) => Promise<boolean>;

	constructor(
		place: () => RemovalPlace,
		effects: RemovalEffects,
		notify: Notifier = toastNotifier,
		removeOne: (place: RemovalPlace, person: P) => Promise<boolean> = removePerson
	) {
		this.#place = place;
		this.#effects = effects;
		this.#notify = notify;
		this.#removeOne = removeOne;
	}

	ask(people: P[]): void {
		if (people.length === 0) return;
		this.pending = people;
		this.open = true;
	}

	async confirm(): Promise<void> {
		if (this.busy || this.pending.length === 0) return;
		this.busy = true;
		const place = this.#place();
		const people = this.pending;
		try {
			const outcome = await runBulkDelete(people, (person) => person.id, (person) => this.#removeOne(place, person));
			if (outcome.succeeded.length > 0) this.#effects.deselect(outcome.succeeded);
			if (outcome.failed.length === 0) {
				this.open = false;
				this.pending = [];
				this.#notify.success(people.length === 1 ? 'User removed successfully' : `${people.length} users removed successfully`);
			} else {
				this.pending = people.filter((person) => outcome.failed.includes(person.id));
				this.#notify.error(REMOVE_FAILURE);
			}
			if (outcome.succeeded.length > 0) await this.#effects.reload();
		} finally {
			this.busy = false;
		}
	}
}
