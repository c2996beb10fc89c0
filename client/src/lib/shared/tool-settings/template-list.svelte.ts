/**
 * One list of a tool's settings at one level: the entries shown, the add/edit dialog, the delete
 * question, "Create Defaults", and on project pages the organisation's entries with their switches,
 * "Activate All" and "Deactivate All". The shown lists change only when the service agrees; a bulk
 * switch with failures reloads the lists so the screen matches the service.
 */
import { z } from 'zod';
import { call, serviceAnswer } from '$lib/core/service';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import {
	bulkSwitchText,
	defaultsFailureText,
	defaultsSuccessText,
	entriesToSwitch,
	entryFailureText,
	entrySuccessText,
	switchFailureText,
	switchSuccessText
} from './list-texts';
import {
	emptyValues,
	entryBody,
	entryErrors,
	entryListSchema,
	entryOfAnswer,
	itemPath,
	valuesOf,
	type EntryValues,
	type ListKind,
	type ListScope,
	type TemplateEntry
} from './template-lists';

export interface SectionOptions {
	notify?: Notifier;
	/** Makes the id of a new entry. */
	makeId: () => string;
	/** Fetches the tool's lists again and hands them to every section. */
	reload?: () => Promise<void>;
}

/** The subject of the entry dialog: a new entry, or the one being changed. */
export interface EditorSubject {
	entry: TemplateEntry | null;
}

export class TemplateListSection {
	readonly kind: ListKind;
	readonly scope: ListScope;
	/** The entries of this level: the organisation's on its pages, the project's own on project pages. */
	entries = $state<TemplateEntry[]>([]);
	/** On project pages: the organisation's entries with `isActive`. */
	orgEntries = $state<TemplateEntry[]>([]);

	readonly editor = new DialogState<EditorSubject>();
	values = $state<EntryValues>(emptyValues());
	tried = $state(false);
	readonly deleting = new DialogState<TemplateEntry>();
	creatingDefaults = $state(false);
	/** The bulk switch running, if any. */
	bulk = $state<'activate' | 'deactivate' | null>(null);
	/** Ids of organisation entries whose switch is being sent. */
	switching = $state<string[]>([]);

	readonly #notify: Notifier;
	readonly #makeId: () => string;
	readonly #reload: (() => Promise<void>) | undefined;

	constructor(kind: ListKind, scope: ListScope, options: SectionOptions) {
		this.kind = kind;
		this.scope = scope;
		this.#notify = options.notify ?? toastNotifier;
		this.#makeId = options.makeId;
		this.#reload = options.reload;
	}

	get isProject(): boolean {
		return Boolean(this.scope.projectId);
	}

	/** Takes the lists from a tools-data answer; a field the answer lacks keeps what is shown. */
	apply(data: Record<string, unknown>): void {
		if (data[this.kind.key] !== undefined) this.entries = entryListSchema.parse(data[this.kind.key]);
		if (this.kind.orgKey && data[this.kind.orgKey] !== undefined) this.orgEntries = entryListSchema.parse(data[this.kind.orgKey]);
	}

	/** Every field's message from the dialog's rules, shown or not. */
	get ruleErrors(): Partial<Record<keyof EntryValues, string>> {
		return entryErrors(this.kind, this.values);
	}

	/** The message under a field of the dialog, once sending was tried. */
	error(field: keyof EntryValues): string | null {
		return this.tried ? (this.ruleErrors[field] ?? null) : null;
	}

	openAdd(): void {
		this.values = emptyValues();
		this.tried = false;
		this.editor.show({ entry: null });
	}

	openEdit(entry: TemplateEntry): void {
		this.values = valuesOf(entry, this.kind);
		this.tried = false;
		this.editor.show({ entry });
	}

	/** Sends the dialog; closes it only when the service took the entry. */
	async save(): Promise<boolean> {
		this.tried = true;
		if (Object.keys(this.ruleErrors).length > 0) return false;
		return this.editor.run(async ({ entry }) => (entry ? this.#update(entry) : this.#add()));
	}

	async #add(): Promise<boolean> {
		const id = this.#makeId();
		const body = entryBody(this.kind, this.values, { id, scope: this.scope });
		const result = await call(this.kind.collectionPath(this.scope), serviceAnswer, {
			method: 'POST',
			json: body,
			failure: entryFailureText(this.kind, 'add')
		});
		if (!result.ok) {
			this.#notify.error(result.error);
			return false;
		}
		const created = entryOfAnswer(this.kind, result.value) ?? (typeof body.id === 'string' ? ({ ...body, id } as TemplateEntry) : null);
		if (created) this.entries = [...this.entries, created];
		else await this.#reload?.();
		this.#notify.success(entrySuccessText(this.kind, 'add'));
		return true;
	}

	async #update(entry: TemplateEntry): Promise<boolean> {
		const body = entryBody(this.kind, this.values);
		const result = await call(itemPath(this.kind, this.scope, entry.id), serviceAnswer, {
			method: 'PUT',
			json: body,
			failure: entryFailureText(this.kind, 'update')
		});
		if (!result.ok) {
			this.#notify.error(result.error);
			return false;
		}
		const answered = entryOfAnswer(this.kind, result.value);
		const updated = { ...entry, ...body, ...(answered?.id === entry.id ? answered : {}) } as TemplateEntry;
		this.entries = this.entries.map((shown) => (shown.id === entry.id ? updated : shown));
		this.#notify.success(entrySuccessText(this.kind, 'update'));
		return true;
	}

	async remove(): Promise<boolean> {
		return this.deleting.run(async (entry) => {
			const result = await call(itemPath(this.kind, this.scope, entry.id), serviceAnswer, {
				method: 'DELETE',
				failure: entryFailureText(this.kind, 'delete')
			});
			if (!result.ok) {
				this.#notify.error(result.error);
				return false;
			}
			this.entries = this.entries.filter((shown) => shown.id !== entry.id);
			this.#notify.success(entrySuccessText(this.kind, 'delete'));
			return true;
		});
	}

	/** Asks the service for this list's default entries and appends the ones it created. */
	async createDefaults(): Promise<boolean> {
		const path = this.kind.defaultsPath?.(this.scope);
		if (!path || this.creatingDefaults) return false;
		this.creatingDefaults = true;
		try {
			const result = await call(path, serviceAnswer, {
				method: 'POST',
				json: { organisationId: this.scope.organisationId },
				failure: defaultsFailureText(this.kind)
			});
			if (!result.ok) {
				this.#notify.error(result.error);
				return false;
			}
			const field = this.kind.defaultsField ?? this.kind.key;
			const created = z.array(z.unknown()).safeParse(result.value[field]);
			if (created.success) {
				const known = new Set(this.entries.map((entry) => entry.id));
				const fresh = entryListSchema.parse(created.data).filter((entry) => !known.has(entry.id));
				this.entries = [...this.entries, ...fresh];
			} else {
				await this.#reload?.();
			}
			this.#notify.success(defaultsSuccessText(this.kind));
			return true;
		} finally {
			this.creatingDefaults = false;
		}
	}

	#switchRequest(entry: TemplateEntry, active: boolean) {
		const activation = this.kind.activation!;
		return call(activation.path, serviceAnswer, {
			method: 'POST',
			json: { [activation.idField]: entry.id, projectId: this.scope.projectId, isActive: active },
			failure: switchFailureText(this.kind, active)
		});
	}

	#markActive(ids: ReadonlySet<string>, active: boolean): void {
		this.orgEntries = this.orgEntries.map((entry) => (ids.has(entry.id) ? { ...entry, isActive: active } : entry));
	}

	/** One organisation entry's switch on this project. */
	async setActive(entry: TemplateEntry, active: boolean): Promise<boolean> {
		if (!this.kind.activation || !this.scope.projectId || this.switching.includes(entry.id) || this.bulk) return false;
		this.switching = [...this.switching, entry.id];
		try {
			const result = await this.#switchRequest(entry, active);
			if (!result.ok) {
				this.#notify.error(result.error);
				return false;
			}
			this.#markActive(new Set([entry.id]), active);
			this.#notify.success(switchSuccessText(this.kind, active));
			return true;
		} finally {
			this.switching = this.switching.filter((id) => id !== entry.id);
		}
	}

	/**
	 * "Activate All" / "Deactivate All": one request per entry not yet in the wanted state, all at
	 * once. The entries that switched show so at once; after any failure the lists are fetched again.
	 */
	async setAll(active: boolean): Promise<boolean> {
		if (!this.kind.activation || !this.scope.projectId || this.bulk || this.switching.length > 0) return false;
		const targets = entriesToSwitch(this.orgEntries, active);
		this.bulk = active ? 'activate' : 'deactivate';
		try {
			const results = await Promise.all(targets.map((entry) => this.#switchRequest(entry, active)));
			const switched = new Set(targets.filter((_, index) => results[index]!.ok).map((entry) => entry.id));
			this.#markActive(switched, active);
			const outcome = bulkSwitchText(this.kind, active, targets.length - switched.size);
			if (outcome.ok) {
				this.#notify.success(outcome.text);
				return true;
			}
			this.#notify.error(outcome.text);
			await this.#reload?.();
			return false;
		} finally {
			this.bulk = null;
		}
	}
}
