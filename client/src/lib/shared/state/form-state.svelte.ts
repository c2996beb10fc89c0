/**
 * A form's state on a zod schema: the values being edited, the first message of each field, which
 * fields the user has left (touched) and whether sending was tried, the service's own messages per
 * field, and `submit`, which checks, sends once at a time, tells the outcome and keeps what the
 * user typed when sending fails.
 *
 *     const form = new FormState(projectSchema, { name: project.name, value: '' });
 *     <Field id="name" label="Name" error={form.error('name')}>
 *       <Input bind:value={form.values.name} onblur={() => form.touch('name')} />
 *     </Field>
 *     await form.submit((values) => call(path, answer, { method: 'POST', json: values, failure }), {
 *       success: 'Project saved'
 *     });
 *
 * A message shows once its field was touched or a submit was tried. A message from the service
 * stays on its field until the user changes that field.
 */
import type { z } from 'zod';
import { toastNotifier, type ActionResult, type Notifier } from './notifier';

type FieldName<Values> = Extract<keyof Values, string>;

export interface SubmitOptions<T> {
	/** The toast after success (a text, or one made from the answer). */
	success?: string | ((value: T) => string);
	/** The toast after a failure; the result's own text when left out. False for none. */
	failureToast?: boolean;
}

function snapshot<V>(values: V): string {
	return JSON.stringify(values);
}

function firstMessages(issues: readonly z.core.$ZodIssue[]): Record<string, string> {
	const messages: Record<string, string> = {};
	for (const issue of issues) {
		const field = String(issue.path[0] ?? '');
		messages[field] ??= issue.message;
	}
	return messages;
}

export class FormState<Schema extends z.ZodType<unknown, Record<string, unknown>>> {
	values: z.input<Schema> = $state() as z.input<Schema>;
	touched = $state<Partial<Record<FieldName<z.input<Schema>>, boolean>>>({});
	submitted = $state(false);
	busy = $state(false);

	readonly #schema: Schema;
	readonly #notify: Notifier;
	#baseline = $state('');
	/** The service's message per field, with the value it was about. */
	#serviceErrors = $state<Record<string, { message: string; value: string }>>({});

	readonly #checked = $derived.by(() => this.#schema.safeParse(this.values));
	/** Every field's first message from the rules, shown or not. */
	readonly ruleErrors = $derived(this.#checked.success ? {} : firstMessages(this.#checked.error.issues));
	readonly valid = $derived(this.#checked.success);
	/** The values differ from the ones loaded or last saved. */
	readonly dirty = $derived(snapshot(this.values) !== this.#baseline);

	constructor(schema: Schema, initial: z.input<Schema>, notify: Notifier = toastNotifier) {
		this.#schema = schema;
		this.#notify = notify;
		this.values = structuredClone(initial);
		this.#baseline = snapshot(initial);
	}

	/** The message shown under `field`, or null. */
	error(field: FieldName<z.input<Schema>>): string | null {
		const fromService = this.#serviceErrors[field];
		if (fromService && fromService.value === snapshot(this.values[field])) return fromService.message;
		if (!this.touched[field] && !this.submitted) return null;
		return this.ruleErrors[field] ?? null;
	}

	/** The first field that shows a message, in the order of the values, for moving the focus there. */
	get firstInvalidField(): FieldName<z.input<Schema>> | null {
		const fields = Object.keys(this.values) as FieldName<z.input<Schema>>[];
		return fields.find((field) => this.error(field) !== null) ?? null;
	}

	touch(field: FieldName<z.input<Schema>>): void {
		this.touched[field] = true;
	}

	/** Starts again from `values` (a record loaded anew): nothing touched, nothing unsaved. */
	reset(values: z.input<Schema>): void {
		this.values = structuredClone(values);
		this.#baseline = snapshot(values);
		this.touched = {};
		this.submitted = false;
		this.#serviceErrors = {};
	}

	/** The current values count as saved (after a save made elsewhere). */
	markSaved(): void {
		this.#baseline = snapshot(this.values);
	}

	/**
	 * Checks the values and, when they pass and nothing is being sent, sends them with `action`.
	 * Answers the action's result, or null when nothing was sent. On failure the values stay as the
	 * user left them and the service's field messages show on their fields.
	 */
	async submit<T>(
		action: (values: z.output<Schema>) => Promise<ActionResult<T>>,
		options: SubmitOptions<T> = {}
	): Promise<ActionResult<T> | null> {
		this.submitted = true;
		if (this.busy) return null;
		const checked = this.#schema.safeParse(this.values);
		if (!checked.success) return null;
		const sent = snapshot(this.values);
		this.busy = true;
		let result: ActionResult<T>;
		try {
			result = await action(checked.data);
		} finally {
			this.busy = false;
		}
		if (result.ok) {
			this.#serviceErrors = {};
			this.#baseline = sent;
			const text = typeof options.success === 'function' ? options.success(result.value) : options.success;
			if (text) this.#notify.success(text);
			return result;
		}
		const sentValues = JSON.parse(sent) as Record<string, unknown>;
		const fieldErrors: Record<string, { message: string; value: string }> = {};
		for (const [field, message] of Object.entries(result.fieldErrors ?? {})) {
			if (Object.hasOwn(sentValues, field)) fieldErrors[field] = { message, value: snapshot(sentValues[field]) };
		}
		this.#serviceErrors = fieldErrors;
		if (options.failureToast !== false) this.#notify.error(result.error);
		return result;
	}
}
