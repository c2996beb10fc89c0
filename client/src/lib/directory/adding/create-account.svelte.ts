/**
 * "Create Account & Add to Project": the form, the e-mail lookup behind it, and the one call that
 * creates the account (or takes the existing one) and adds it to the project. What the page does
 * afterwards (reload with the answer's message) comes in as `onDone`.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';
import { FormState } from '$lib/shared/state/form-state.svelte';
import type { Notifier } from '$lib/shared/state/notifier';
import { toastNotifier } from '$lib/shared/state/notifier';
import { accountSchema, blocksAdding, EMPTY_ACCOUNT, membershipNote, type FoundUser, type LookupOutcome } from './adding-rules';
import { EmailLookup } from './email-lookup.svelte';

export const CREATE_ACCOUNT_FAILURE = 'Failed to add user to project';

const createAnswer = z.object({ info: z.boolean().optional(), message: z.string().optional() });

export interface Choice {
	id: string;
	name: string;
}

/** The fields of the account, the user found or not, filled from a found user once per user. */
export function fillFromUser<V extends { firstName: string; lastName: string; jobTitle: string }>(values: V, user: FoundUser): V {
	return { ...values, firstName: user.firstName ?? '', lastName: user.lastName ?? '', jobTitle: user.jobTitle ?? '' };
}

type PersonFields = { firstName: string; lastName: string; jobTitle: string };

/**
 * The person fields filled from a found user, once per user. When a later lookup finds someone
 * else or no one, the fields still holding what was filled are emptied, so one person's details
 * never go into another's account.
 */
export class FoundFill {
	#user: string | null = null;
	#filled: PersonFields | null = null;

	answered<V extends PersonFields>(values: V, outcome: LookupOutcome): V {
		if (outcome.state === 'found' && outcome.user.id === this.#user) return values;
		const cleared = this.#clear(values);
		if (outcome.state !== 'found') return cleared;
		this.#user = outcome.user.id;
		const next = fillFromUser(cleared, outcome.user);
		this.#filled = { firstName: next.firstName, lastName: next.lastName, jobTitle: next.jobTitle };
		return next;
	}

	forget(): void {
		this.#user = null;
		this.#filled = null;
	}

	#clear<V extends PersonFields>(values: V): V {
		const filled = this.#filled;
		this.forget();
		if (!filled) return values;
		const next = { ...values };
		for (const field of ['firstName', 'lastName', 'jobTitle'] as const) {
			if (next[field] === filled[field]) next[field] = '';
		}
		return next;
	}
}

export class CreateAccountFlow {
	readonly form: FormState<typeof accountSchema>;
	readonly lookup: EmailLookup;
	readonly #fill = new FoundFill();

	readonly #place: { organisationId: string; projectId: string };
	readonly #onDone: (message: string) => void;

	constructor(
		place: { organisationId: string; projectId: string },
		onDone: (message: string) => void,
		notify: Notifier = toastNotifier
	) {
		this.#place = place;
		this.#onDone = onDone;
		this.form = new FormState(accountSchema, EMPTY_ACCOUNT, notify);
		this.lookup = new EmailLookup(
			() => place,
			(outcome) => {
				this.form.values = this.#fill.answered(this.form.values, outcome);
			}
		);
	}

	emailTyped(text: string): void {
		this.form.values.email = text;
		this.lookup.typed(text);
	}

	get blocked(): boolean {
		return blocksAdding(this.lookup.outcome);
	}

	get note() {
		return membershipNote(this.lookup.outcome, this.form.values.organisationId);
	}

	/** "Create & Add": true when the account was added (the dialog closes). */
	async submit(): Promise<boolean> {
		if (this.blocked) return false;
		const result = await this.form.submit(
			(values) =>
				call(`/api/directory/${encodeURIComponent(this.#place.projectId)}/users/create-and-add`, createAnswer, {
					method: 'POST',
					json: values,
					failure: CREATE_ACCOUNT_FAILURE
				})
		);
		if (!result?.ok) return false;
		this.lookup.dispose();
		this.#onDone(result.value.message ?? 'User added to project');
		return true;
	}
}
