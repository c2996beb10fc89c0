/**
 * "Create new organisation": a subcontractor organisation with its administrator, and optionally
 * more accounts, for the project. The steps only collect; nothing is created until "Confirm &
 * Create" on the review, which creates the organisation with its administrator and then each
 * additional account, one after another, recording those that fail.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import {
	blocksAdding,
	EMPTY_ORGANISATION,
	extraAccountSchema,
	organisationSchema,
	similarSearchReady,
	type ExtraAccountValues
} from './adding-rules';
import { FoundFill } from './create-account.svelte';
import { EmailLookup, LOOKUP_DELAY_MS } from './email-lookup.svelte';

export type OrganisationStep = 'details' | 'accounts' | 'review' | 'result';

export const CREATE_ORGANISATION_FAILURE = 'Failed to create organisation';
export const EXTRA_ACCOUNT_FAILURE = 'Failed to create account';
export const NETWORK_FAILURE = 'Network error';

const createdAnswer = z.object({ organisationId: z.string(), message: z.string().optional() });
const accountAnswer = z.object({ message: z.string().optional() });
const similarAnswer = z.object({
	organisations: z.array(z.object({ id: z.string(), name: z.string(), businessNumber: z.string().nullish(), isMember: z.boolean().optional() }))
});

export interface SimilarOrganisation {
	id: string;
	name: string;
	businessNumber: string | null;
	joined: boolean;
}

export interface AccountFailure {
	email: string;
	message: string;
}

const EMPTY_EXTRA: ExtraAccountValues = { email: '', firstName: '', lastName: '', jobTitle: '', projectPermissionTemplateId: '' };

/** Organisations whose name (and business number) resemble the new one, searched as it is typed. */
export class SimilarOrganisations {
	found = $state.raw<SimilarOrganisation[] | null>(null);
	searching = $state(false);
	#timer: ReturnType<typeof setTimeout> | null = null;
	#running: AbortController | null = null;

	changed(name: string, businessNumber: string): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#running?.abort();
		this.#running = null;
		this.searching = false;
		if (!similarSearchReady(name)) {
			this.found = null;
			return;
		}
		this.#timer = setTimeout(() => void this.#search(name.trim(), businessNumber.trim()), LOOKUP_DELAY_MS);
	}

	dispose(): void {
		if (this.#timer !== null) clearTimeout(this.#timer);
		this.#running?.abort();
	}

	async #search(name: string, businessNumber: string): Promise<void> {
		this.#timer = null;
		const controller = new AbortController();
		this.#running = controller;
		this.searching = true;
		const result = await call('/api/organisations/search', similarAnswer, {
			query: { name, businessNumber, includeUserOrgs: true },
			failure: 'Search failed',
			signal: controller.signal
		});
		if (this.#running !== controller) return;
		this.#running = null;
		this.searching = false;
		this.found = result.ok
			? result.value.organisations.map((organisation) => ({
					id: organisation.id,
					name: organisation.name,
					businessNumber: organisation.businessNumber ?? null,
					joined: organisation.isMember === true
				}))
			: null;
	}
}

export class CreateOrganisationFlow {
	step = $state<OrganisationStep>('details');
	readonly details: FormState<typeof organisationSchema>;
	readonly director: EmailLookup;
	readonly similar = new SimilarOrganisations();

	readonly extra: FormState<typeof extraAccountSchema>;
	readonly extraLookup: EmailLookup;
	accounts = $state<ExtraAccountValues[]>([]);

	busy = $state(false);
	/** What the confirmation did. */
	organisationId = $state<string | null>(null);
	created = $state(0);
	failures = $state<AccountFailure[]>([]);

	readonly #place: { organisationId: string; projectId: string };
	readonly #notify: Notifier;
	readonly #directorFill = new FoundFill();
	readonly #extraFill = new FoundFill();

	constructor(place: { organisationId: string; projectId: string }, notify: Notifier = toastNotifier) {
		this.#place = place;
		this.#notify = notify;
		this.details = new FormState(organisationSchema, EMPTY_ORGANISATION, notify);
		this.extra = new FormState(extraAccountSchema, EMPTY_EXTRA, notify);
		this.director = new EmailLookup(
			() => place,
			(outcome) => {
				this.#setDirector(this.#directorFill.answered(this.#directorFields(), outcome));
			}
		);
		this.extraLookup = new EmailLookup(
			() => place,
			(outcome) => {
				this.extra.values = this.#extraFill.answered(this.extra.values, outcome);
			}
		);
	}

	nameChanged(): void {
		this.similar.changed(this.details.values.organisationName, this.details.values.businessNumber);
	}

	#directorFields() {
		const values = this.details.values;
		return { firstName: values.directorFirstName, lastName: values.directorLastName, jobTitle: values.directorJobTitle };
	}

	#setDirector(fields: { firstName: string; lastName: string; jobTitle: string }): void {
		this.details.values = {
			...this.details.values,
			directorFirstName: fields.firstName,
			directorLastName: fields.lastName,
			directorJobTitle: fields.jobTitle
		};
	}

	directorTyped(text: string): void {
		this.details.values.directorEmail = text;
		this.director.typed(text);
	}

	extraTyped(text: string): void {
		this.extra.values.email = text;
		this.extraLookup.typed(text);
	}

	/** Step 1 → 2: only checks the details (the organisation is created at the confirmation). */
	continueToAccounts(): boolean {
		this.details.submitted = true;
		if (!this.details.valid || blocksAdding(this.director.outcome)) return false;
		this.step = 'accounts';
		return true;
	}

	/** Collects the additional account being typed; false when it is not acceptable. */
	addAccount(): boolean {
		this.extra.submitted = true;
		if (!this.extra.valid || blocksAdding(this.extraLookup.outcome)) return false;
		const email = this.extra.values.email.trim().toLowerCase();
		const taken = [this.details.values.directorEmail, ...this.accounts.map((account) => account.email)].some(
			(other) => other.trim().toLowerCase() === email
		);
		if (taken) {
			this.#notify.error('This account is already in the list');
			return false;
		}
		this.accounts = [...this.accounts, { ...this.extra.values, email: this.extra.values.email.trim() }];
		this.extra.reset({ ...EMPTY_EXTRA, projectPermissionTemplateId: this.extra.values.projectPermissionTemplateId });
		this.extraLookup.typed('');
		this.#extraFill.forget();
		return true;
	}

	removeAccount(index: number): void {
		this.accounts = this.accounts.filter((_, at) => at !== index);
	}

	skipAccounts(): void {
		this.accounts = [];
		this.step = 'review';
	}

	review(): void {
		this.step = 'review';
	}

	back(): void {
		if (this.busy) return;
		if (this.step === 'review') this.step = 'accounts';
		else if (this.step === 'accounts') this.step = 'details';
	}

	/**
	 * "Confirm & Create": the organisation with its administrator first (nothing else happens when
	 * that fails), then each additional account in turn.
	 */
	async confirm(): Promise<boolean> {
		if (this.busy || this.step !== 'review') return false;
		this.busy = true;
		try {
			const values = organisationSchema.parse(this.details.values);
			const made = await call('/api/directory/organisations/create-with-director', createdAnswer, {
				method: 'POST',
				json: { ...values, projectId: this.#place.projectId },
				failure: CREATE_ORGANISATION_FAILURE
			});
			if (!made.ok) {
				this.#notify.error(made.error);
				return false;
			}
			this.organisationId = made.value.organisationId;
			this.#notify.success(made.value.message ?? 'Organisation created');
			const failures: AccountFailure[] = [];
			let created = 0;
			for (const account of this.accounts) {
				const added = await call(`/api/directory/${encodeURIComponent(this.#place.projectId)}/users/create-and-add`, accountAnswer, {
					method: 'POST',
					json: { ...account, organisationId: made.value.organisationId },
					failure: EXTRA_ACCOUNT_FAILURE
				});
				if (added.ok) created += 1;
				else failures.push({ email: account.email, message: added.cause === 'network' ? NETWORK_FAILURE : added.error });
			}
			this.created = created;
			this.failures = failures;
			this.step = 'result';
			return true;
		} finally {
			this.busy = false;
		}
	}

	dispose(): void {
		this.director.dispose();
		this.extraLookup.dispose();
		this.similar.dispose();
	}
}

