/**
 * The simple bulk delete of a register: asks first (counting every selected record, also those
 * the current filter hides), deletes them one request each, all at once, and then:
 * - all deleted: clears the selection, says so, closes and reloads the records;
 * - refused by the page's own rule (records that must stay): nothing is sent, the refusal is shown;
 * - some failed: the deleted ones leave the selection and the list (reload), the failed ones stay
 *   selected and the dialog stays open with the register's failure text, so a retry deletes only
 *   what is left.
 */
import Trash2 from '@lucide/svelte/icons/trash-2';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import {
	runSimpleBulkDelete,
	type BulkDeleteOutcome,
	type DeletableRecord,
	type PageScope,
	type SimpleBulkDelete
} from './engine/bulk';
import type { RegisterBulkAction, RegisterRecord, RegisterState } from './register-state.svelte';

type Runner = <R extends DeletableRecord>(
	definition: SimpleBulkDelete,
	records: readonly R[],
	page: PageScope
) => Promise<BulkDeleteOutcome<R['id']>>;

export interface BulkDeleteSetup<T extends RegisterRecord & DeletableRecord> {
	/** The register, or a getter of it when the flow is made before the register (whose options name the flow's action). */
	register: RegisterState<T> | (() => RegisterState<T>);
	definition: SimpleBulkDelete;
	/** The page's organisation and project, for records that do not name their own. */
	scope: () => PageScope;
	/** Loads the page's records again. */
	reload: () => unknown;
	/** Why these records may not be deleted at all (nothing is sent then), or null. */
	refuse?: (records: readonly T[]) => string | null;
	notifier?: Notifier;
	run?: Runner;
}

export class BulkDeleteFlow<T extends RegisterRecord & DeletableRecord> {
	open = $state(false);
	busy = $state(false);
	error = $state<string | null>(null);
	readonly #setup: BulkDeleteSetup<T>;

	constructor(setup: BulkDeleteSetup<T>) {
		this.#setup = setup;
	}

	get #register(): RegisterState<T> {
		const { register } = this.#setup;
		return typeof register === 'function' ? register() : register;
	}

	get definition(): SimpleBulkDelete {
		return this.#setup.definition;
	}

	/** Every selected record, on any page and whether or not the filter shows it. */
	get count(): number {
		return this.#register.selectedRecords().length;
	}

	/** The register's "Delete" button. */
	get action(): RegisterBulkAction<T> {
		return { label: 'Delete', icon: Trash2, run: () => this.start() };
	}

	start(): void {
		if (this.count === 0 || this.busy) return;
		this.error = null;
		this.open = true;
	}

	setOpen(next: boolean): void {
		if (!next && !this.busy) this.open = false;
	}

	async confirm(): Promise<void> {
		const { definition, scope, reload, notifier = toastNotifier, run = runSimpleBulkDelete } = this.#setup;
		const register = this.#register;
		const records = register.selectedRecords();
		if (this.busy || records.length === 0) return;
		const refusal = this.#setup.refuse?.(records) ?? null;
		if (refusal) {
			this.open = false;
			notifier.error(refusal);
			return;
		}
		this.busy = true;
		this.error = null;
		let outcome: BulkDeleteOutcome<T['id']>;
		try {
			outcome = await run(definition, records, scope());
		} catch {
			outcome = { succeeded: [], failed: records.map((record) => record.id) };
		} finally {
			this.busy = false;
		}
		if (outcome.failed.length === 0) {
			register.clearSelection();
			this.open = false;
			notifier.success(definition.success(records.length));
			await reload();
			return;
		}
		register.deselect(outcome.succeeded);
		this.error = definition.failure;
		notifier.error(definition.failure);
		if (outcome.succeeded.length > 0) await reload();
	}
}
