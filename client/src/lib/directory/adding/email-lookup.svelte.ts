/**
 * The e-mail lookup of the add dialogs: once the text is an address, one lookup runs half a second
 * after the last keystroke; more typing cancels a pending or running one, clearing the field
 * clears the result, and a failed lookup says nothing.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';
import { lookupReady, type LookupOutcome } from './adding-rules';

export const LOOKUP_DELAY_MS = 500;

const nullableText = z.string().nullish().transform((value) => value ?? null);

const lookupAnswer = z.object({
	exists: z.boolean(),
	alreadyInProject: z.boolean().optional().default(false),
	user: z.object({ id: z.string(), firstName: nullableText, lastName: nullableText, jobTitle: nullableText }).nullish(),
	organisationMemberships: z.array(z.object({ organisationId: z.string(), name: z.string() })).optional().default([])
});

export class EmailLookup {
	outcome = $state.raw<LookupOutcome>({ state: 'empty' });
	/** The address the outcome is about. */
	address = $state('');

	readonly #place: () => { organisationId: string; projectId: string };
	readonly #onAnswer: (outcome: Extract<LookupOutcome, { state: 'found' | 'new' }>) => void;
	#timer: ReturnType<typeof setTimeout> | null = null;
	#running: AbortController | null = null;
	#last: Promise<void> = Promise.resolve();

	/** `onAnswer` runs each time a lookup answers, found or new (to fill the form from it). */
	constructor(
		place: () => { organisationId: string; projectId: string },
		onAnswer: (outcome: Extract<LookupOutcome, { state: 'found' | 'new' }>) => void = () => {}
	) {
		this.#place = place;
		this.#onAnswer = onAnswer;
	}

	/** The field's text changed. */
	typed(text: string): void {
		this.#cancel();
		const trimmed = text.trim();
		if (trimmed === '') {
			this.outcome = { state: 'empty' };
			this.address = '';
			return;
		}
		if (!lookupReady(trimmed)) {
			this.outcome = { state: 'silent' };
			this.address = '';
			return;
		}
		this.#timer = setTimeout(() => {
			this.#last = this.#look(trimmed);
		}, LOOKUP_DELAY_MS);
	}

	/** The lookup started last, once it has answered (for callers that wait for the outcome). */
	settled(): Promise<void> {
		return this.#last;
	}

	dispose(): void {
		this.#cancel();
	}

	#cancel(): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#timer = null;
		this.#running?.abort();
		this.#running = null;
	}

	async #look(email: string): Promise<void> {
		this.#timer = null;
		const controller = new AbortController();
		this.#running = controller;
		this.outcome = { state: 'looking' };
		const place = this.#place();
		const result = await call('/api/directory/lookup-user', lookupAnswer, {
			query: { email, organisationId: place.organisationId, projectId: place.projectId },
			failure: 'Lookup failed',
			signal: controller.signal
		});
		if (this.#running !== controller) return;
		this.#running = null;
		this.address = email;
		if (!result.ok) {
			this.outcome = { state: 'silent' };
			return;
		}
		const answer = result.value;
		if (!answer.exists || !answer.user) {
			this.outcome = { state: 'new' };
			this.#onAnswer({ state: 'new' });
			return;
		}
		const found = {
			state: 'found' as const,
			user: answer.user,
			alreadyInProject: answer.alreadyInProject,
			memberships: answer.organisationMemberships
		};
		this.outcome = found;
		this.#onAnswer(found);
	}
}
