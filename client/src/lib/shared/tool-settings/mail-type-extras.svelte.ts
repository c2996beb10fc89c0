/**
 * What mail types carry beyond a name: custom fields (asked when writing mail of the type), the
 * types offered when replying to or forwarding it, the counts shown in the types table, and the
 * organisation's mail prefix. Lists change only when the service agrees.
 */
import { z } from 'zod';
import { call, serviceAnswer } from '$lib/core/service';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { entryListSchema, PREFIX_MAX, type ListScope, type TemplateEntry } from './template-lists';

export const CUSTOM_FIELD_TYPES = [
	{ value: 'text', label: 'Text' },
	{ value: 'number', label: 'Number' },
	{ value: 'currency', label: 'Currency' },
	{ value: 'date', label: 'Date' }
] as const;

export const customFieldSchema = z.looseObject({
	id: z.string(),
	name: z.string(),
	fieldType: z.string().catch('text'),
	required: z.boolean().catch(false)
});
export type CustomField = z.infer<typeof customFieldSchema>;

const countsAnswer = z.looseObject({ counts: z.record(z.string(), z.number()).catch({}) });

function mailBase(scope: ListScope): string {
	return scope.projectId ? `/api/${scope.organisationId}/${scope.projectId}/mail-templates` : `/api/${scope.organisationId}/mail-templates`;
}

function fieldsPath(typeId: string): string {
	return `/api/mail/mail-types/${encodeURIComponent(typeId)}/custom-fields`;
}

export function fieldTypeLabel(value: string): string {
	return CUSTOM_FIELD_TYPES.find((type) => type.value === value)?.label ?? value;
}

/** "3 fields" / "1 types": the counts columns of the mail types table. */
export function countText(count: number | undefined, word: 'fields' | 'types'): string {
	return `${count ?? 0} ${word}`;
}

/** The custom-field and reply-type counts per mail type. */
export class MailTypeCounts {
	fields = $state<Record<string, number>>({});
	replies = $state<Record<string, number>>({});
	readonly #scope: ListScope;

	constructor(scope: ListScope) {
		this.#scope = scope;
	}

	async load(): Promise<void> {
		const base = mailBase(this.#scope);
		const [fields, replies] = await Promise.all([
			call(`${base}/custom-fields-counts`, countsAnswer, { failure: 'Failed to load custom field counts' }),
			call(`${base}/reply-types-counts`, countsAnswer, { failure: 'Failed to load reply type counts' })
		]);
		if (fields.ok) this.fields = fields.value.counts;
		if (replies.ok) this.replies = replies.value.counts;
	}
}

export interface FieldValues {
	name: string;
	fieldType: string;
	required: boolean;
}

/** The custom fields dialog of one mail type. */
export class CustomFieldsFlow {
	type = $state<TemplateEntry | null>(null);
	fields = $state<CustomField[]>([]);
	loading = $state(false);
	loadError = $state<string | null>(null);
	values = $state<FieldValues>({ name: '', fieldType: 'text', required: false });
	/** The field being changed; null while adding. */
	editingId = $state<string | null>(null);
	tried = $state(false);
	busy = $state(false);
	readonly deleting = new DialogState<CustomField>();
	readonly #notify: Notifier;
	readonly #changed: () => void;

	constructor(changed: () => void = () => {}, notify: Notifier = toastNotifier) {
		this.#changed = changed;
		this.#notify = notify;
	}

	get nameError(): string | null {
		return this.tried && this.values.name.trim() === '' ? 'Field name is required' : null;
	}

	async open(type: TemplateEntry): Promise<void> {
		this.type = type;
		this.fields = [];
		this.reset();
		this.loading = true;
		this.loadError = null;
		const result = await call(fieldsPath(type.id), z.looseObject({ customFields: z.array(customFieldSchema).catch([]) }), {
			failure: 'Failed to load custom fields'
		});
		if (this.type !== type) return;
		this.loading = false;
		if (result.ok) this.fields = result.value.customFields;
		else this.loadError = result.error;
	}

	close(): void {
		if (!this.busy) this.type = null;
	}

	reset(): void {
		this.values = { name: '', fieldType: 'text', required: false };
		this.editingId = null;
		this.tried = false;
	}

	edit(field: CustomField): void {
		this.values = { name: field.name, fieldType: field.fieldType, required: field.required };
		this.editingId = field.id;
		this.tried = false;
	}

	async save(): Promise<boolean> {
		const type = this.type;
		this.tried = true;
		if (!type || this.busy || this.nameError) return false;
		const editingId = this.editingId;
		const body = { name: this.values.name.trim(), fieldType: this.values.fieldType, required: this.values.required };
		this.busy = true;
		try {
			const result = await call(editingId ? `${fieldsPath(type.id)}/${encodeURIComponent(editingId)}` : fieldsPath(type.id), serviceAnswer, {
				method: editingId ? 'PUT' : 'POST',
				json: body,
				failure: editingId ? 'Failed to update custom field' : 'Failed to create custom field'
			});
			if (!result.ok) {
				this.#notify.error(result.error);
				return false;
			}
			const answered = customFieldSchema.safeParse(result.value.customField ?? result.value.field);
			if (editingId) {
				this.fields = this.fields.map((field) => (field.id === editingId ? { ...field, ...body } : field));
				this.#notify.success('Custom field updated');
			} else if (answered.success) {
				this.fields = [...this.fields, answered.data];
				this.#notify.success('Custom field created');
			} else {
				await this.open(type);
				this.#notify.success('Custom field created');
			}
			this.reset();
			this.#changed();
			return true;
		} finally {
			this.busy = false;
		}
	}

	async remove(): Promise<boolean> {
		const type = this.type;
		if (!type) return false;
		return this.deleting.run(async (field) => {
			const result = await call(`${fieldsPath(type.id)}/${encodeURIComponent(field.id)}`, serviceAnswer, {
				method: 'DELETE',
				failure: 'Failed to delete custom field'
			});
			if (!result.ok) {
				this.#notify.error(result.error);
				return false;
			}
			this.fields = this.fields.filter((shown) => shown.id !== field.id);
			if (this.editingId === field.id) this.reset();
			this.#notify.success('Custom field deleted');
			this.#changed();
			return true;
		});
	}
}

/** The reply/forward types dialog of one mail type: the allowed types, changed as a whole list. */
export class ReplyTypesFlow {
	type = $state<TemplateEntry | null>(null);
	allowed = $state<TemplateEntry[]>([]);
	loading = $state(false);
	loadError = $state<string | null>(null);
	/** While configuring: the ids ticked. */
	chosen = $state<string[] | null>(null);
	busy = $state(false);
	readonly #scope: ListScope;
	readonly #notify: Notifier;
	readonly #changed: () => void;

	constructor(scope: ListScope, changed: () => void = () => {}, notify: Notifier = toastNotifier) {
		this.#scope = scope;
		this.#changed = changed;
		this.#notify = notify;
	}

	#path(type: TemplateEntry): string {
		return `${mailBase(this.#scope)}/reply-types/${encodeURIComponent(type.id)}`;
	}

	async open(type: TemplateEntry): Promise<void> {
		this.type = type;
		this.allowed = [];
		this.chosen = null;
		this.loading = true;
		this.loadError = null;
		const result = await call(this.#path(type), z.looseObject({ allowedTypes: entryListSchema }), { failure: 'Failed to load reply types' });
		if (this.type !== type) return;
		this.loading = false;
		if (result.ok) this.allowed = result.value.allowedTypes;
		else this.loadError = result.error;
	}

	close(): void {
		if (!this.busy) this.type = null;
	}

	configure(): void {
		this.chosen = this.allowed.map((type) => type.id);
	}

	toggle(id: string, on: boolean): void {
		if (!this.chosen) return;
		const rest = this.chosen.filter((chosen) => chosen !== id);
		this.chosen = on ? [...rest, id] : rest;
	}

	async #send(ids: readonly string[], success: string, failure: string): Promise<boolean> {
		const type = this.type;
		if (!type || this.busy) return false;
		this.busy = true;
		try {
			const result = await call(this.#path(type), z.looseObject({ allowedTypes: entryListSchema.optional() }), {
				method: 'POST',
				json: { allowedMailTypeIds: [...ids] },
				failure
			});
			if (!result.ok) {
				this.#notify.error(result.error);
				return false;
			}
			this.allowed = result.value.allowedTypes ?? this.allowed.filter((allowed) => ids.includes(allowed.id));
			this.chosen = null;
			this.#notify.success(success);
			this.#changed();
			return true;
		} finally {
			this.busy = false;
		}
	}

	/** Sends the ticked list; none ticked allows every type. */
	save(): Promise<boolean> {
		return this.#send(this.chosen ?? [], 'Reply types updated', 'Failed to update reply types');
	}

	/** Removes one type by sending the list without it. */
	remove(id: string): Promise<boolean> {
		const rest = this.allowed.map((type) => type.id).filter((allowed) => allowed !== id);
		return this.#send(rest, 'Reply type removed', 'Failed to remove reply type');
	}
}

/** The organisation's mail prefix. */
export class MailPrefixFlow {
	prefix = $state<string | null>(null);
	readonly editor = new DialogState();
	value = $state('');
	readonly #organisationId: string;
	readonly #notify: Notifier;

	constructor(organisationId: string, prefix: string | null, notify: Notifier = toastNotifier) {
		this.#organisationId = organisationId;
		this.prefix = prefix;
		this.#notify = notify;
	}

	get error(): string | null {
		return this.value.trim().length > PREFIX_MAX ? `Prefix must be at most ${PREFIX_MAX} characters` : null;
	}

	edit(): void {
		this.value = this.prefix ?? '';
		this.editor.show(true);
	}

	/** An empty prefix is sent as null (none). */
	async save(): Promise<boolean> {
		if (this.error) return false;
		return this.editor.run(async () => {
			const mailPrefix = this.value.trim() === '' ? null : this.value.trim();
			const result = await call(`/api/organisations/${this.#organisationId}/mail-prefix`, serviceAnswer, {
				method: 'PUT',
				json: { mailPrefix },
				failure: 'Failed to update mail prefix'
			});
			if (!result.ok) {
				this.#notify.error(result.error);
				return false;
			}
			this.prefix = mailPrefix;
			this.#notify.success('Organisation mail prefix updated successfully');
			return true;
		});
	}
}
