/**
 * The create-organisation wizard. A guest organisation is created after its name (and terms), then
 * completes its details, logo and office; a host organisation collects its details and payment
 * first and is created with its subscription. On the way: organisations like the one being
 * created are offered to join instead, a promotion code can be checked, and the tool defaults can
 * be made at the end. A refused step keeps everything typed.
 */
import { z } from 'zod';
import { call, serviceAnswer } from '$lib/core/service';
import type { AccountType } from '$lib/core/identity';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { Wizard } from '$lib/shared/state/wizard.svelte';
import { addressForm, hasOfficeDetails, trimmedAddress } from '$lib/shared/address/address';
import { cardErrors, paymentMethodRequest, type CardErrors } from '../card-entry';
import { businessNumberError, mailPrefixError, organisationNameError } from '../form-rules';
import { organisationSearchPath, type FoundOrganisation } from '../join-requests';
import { createFailureText, createOrganisationBody, wizardSteps, type HostBilling, type WizardStep } from '../organisation-wizard';

function ruled(rule: (text: string) => string | null) {
	return z.string().superRefine((text, context) => {
		const message = rule(text);
		if (message) context.addIssue({ code: 'custom', message });
	});
}

const namingSchema = z.object({
	name: ruled(organisationNameError),
	businessNumber: ruled(businessNumberError),
	accountType: z.enum(['host', 'guest'])
});

const detailsSchema = z.object({ discipline: z.string(), mailPrefix: ruled(mailPrefixError) });

const foundAnswer = z.looseObject({
	organisations: z.array(z.looseObject({ id: z.string(), name: z.string() })).optional(),
	data: z.array(z.looseObject({ id: z.string(), name: z.string() })).optional()
});
const createdAnswer = z.looseObject({ id: z.string().optional(), data: z.looseObject({ id: z.string().optional() }).optional() });
const paymentAnswer = z.looseObject({ paymentMethodId: z.string() });
const promoAnswer = z.looseObject({ valid: z.boolean().optional(), description: z.string().nullish(), error: z.string().nullish() });

export type ToolsChoice = 'defaults' | 'blank';

export interface PromoState {
	state: 'idle' | 'checking' | 'valid' | 'invalid';
	note: string;
}

export interface AddOrganisationEffects {
	/** The switcher's list learns of a new organisation or logo. */
	projectsChanged(): void;
	logosChanged(): void;
	go(path: string): Promise<void>;
}

export class AddOrganisationFlow {
	readonly naming: FormState<typeof namingSchema>;
	readonly details: FormState<typeof detailsSchema>;
	readonly wizard: Wizard<WizardStep>;
	busy = $state(false);

	similar = $state<FoundOrganisation[]>([]);
	readonly similarDialog = new DialogState();
	joiningId = $state<string | null>(null);
	readonly termsDialog = new DialogState();
	termsAgreed = $state(false);

	billingCurrency = $state('AUD');
	card = $state({ name: '', number: '', expiry: '', cvc: '' });
	cardSubmitted = $state(false);
	promoCode = $state('');
	promo = $state<PromoState>({ state: 'idle', note: '' });

	organisationId = $state<string | null>(null);
	createdName = $state('');
	logo = $state<string | null>(null);
	office = $state(addressForm(null));
	toolsChoice = $state<ToolsChoice | ''>('');

	readonly #effects: AddOrganisationEffects;
	readonly #notify: Notifier;
	readonly #today: () => Date;

	constructor(
		plan: AccountType,
		effects: AddOrganisationEffects,
		notify: Notifier = toastNotifier,
		today: () => Date = () => new Date()
	) {
		this.#effects = effects;
		this.#notify = notify;
		this.#today = today;
		this.naming = new FormState(namingSchema, { name: '', businessNumber: '', accountType: plan }, notify);
		this.details = new FormState(detailsSchema, { discipline: '', mailPrefix: '' }, notify);
		this.wizard = new Wizard(() => wizardSteps(this.naming.values.accountType));
	}

	/** The card's messages, once the user has tried to go on with it. */
	get cardProblems(): CardErrors {
		return this.cardSubmitted ? cardErrors(this.card, this.#today()) : {};
	}

	get isHost(): boolean {
		return this.naming.values.accountType === 'host';
	}

	/** Name step: look for organisations like this one first; a failed search stops no one. */
	async continueFromName(): Promise<void> {
		const searched = await this.naming.submit(async (values) => {
			const found = await call(
				organisationSearchPath({ name: values.name, businessNumber: values.businessNumber, country: '' }, true),
				foundAnswer,
				{ failure: 'Search failed' }
			);
			this.similar = found.ok ? ((found.value.organisations ?? found.value.data ?? []) as FoundOrganisation[]) : [];
			return { ok: true, value: null };
		});
		if (!searched?.ok) return;
		if (this.similar.length > 0) this.similarDialog.show(true);
		else this.continueAfterSimilar();
	}

	continueAfterSimilar(): void {
		this.similarDialog.close();
		if (this.isHost) this.wizard.goTo('details');
		else this.openTerms();
	}

	openTerms(): void {
		this.termsAgreed = false;
		this.termsDialog.show(true);
	}

	async joinInstead(organisation: FoundOrganisation): Promise<boolean> {
		if (this.joiningId) return false;
		this.joiningId = organisation.id;
		const sent = await call('/api/organisations/join', serviceAnswer, {
			method: 'POST',
			json: { organisationId: organisation.id, message: null },
			failure: 'Failed to send join request'
		});
		this.joiningId = null;
		if (!sent.ok) {
			this.#notify.error(sent.error);
			return false;
		}
		this.#notify.success(`Join request sent to ${organisation.name}. Awaiting approval from organisation admins.`);
		this.similarDialog.close();
		return true;
	}

	/** Terms agreed: a guest organisation is created now, a host one is paid for first. */
	confirmTerms(): Promise<boolean> {
		return this.termsDialog.run(async () => {
			if (!this.termsAgreed) return false;
			return this.isHost ? this.#createHost() : this.#create(null);
		});
	}

	async saveDetails(): Promise<boolean> {
		const organisationId = this.organisationId;
		if (this.isHost || !organisationId) {
			// A host organisation sends its details with the create request after payment.
			if (!this.details.valid) return false;
			this.wizard.next();
			return true;
		}
		const { discipline, mailPrefix } = this.details.values;
		if (discipline.trim() === '' && mailPrefix.trim() === '') {
			this.wizard.next();
			return true;
		}
		const sent = await this.details.submit((values) =>
			call(`/api/organisations/${encodeURIComponent(organisationId)}`, serviceAnswer, {
				method: 'PATCH',
				json: { discipline: values.discipline.trim() || null, mailPrefix: values.mailPrefix.trim() || null },
				failure: 'Failed to save organisation details'
			})
		);
		if (!sent?.ok) return false;
		this.wizard.next();
		return true;
	}

	resetPromo(): void {
		this.promo = { state: 'idle', note: '' };
	}

	async checkPromo(): Promise<void> {
		const code = this.promoCode.trim();
		if (code === '') return;
		this.promo = { state: 'checking', note: '' };
		const sent = await call('/api/billing/validate-promo', promoAnswer, { method: 'POST', json: { code }, failure: 'Invalid code.' });
		if (sent.ok && sent.value.valid === true) {
			this.promo = { state: 'valid', note: sent.value.description || 'Discount applied' };
		} else if (sent.ok || sent.cause === 'refused' || (sent.status >= 400 && sent.status < 500)) {
			// A code the service does not take, with its reason when it gives one.
			const reason = sent.ok ? sent.value.error : sent.answer?.error;
			this.promo = { state: 'invalid', note: typeof reason === 'string' && reason ? reason : 'Invalid code.' };
		} else {
			this.promo = { state: 'invalid', note: 'Unable to validate code.' };
		}
	}

	/** Billing step: the card must pass its checks before the terms are shown. */
	submitBilling(): boolean {
		this.cardSubmitted = true;
		if (Object.keys(cardErrors(this.card, this.#today())).length > 0) return false;
		if (this.promo.state === 'checking') return false;
		this.openTerms();
		return true;
	}

	async #createHost(): Promise<boolean> {
		this.busy = true;
		const method = await call('/api/billing/test-payment-method', paymentAnswer, {
			method: 'POST',
			json: paymentMethodRequest(this.card),
			failure: 'Failed to set up payment method'
		});
		this.busy = false;
		if (!method.ok) {
			this.#notify.error(method.error);
			return false;
		}
		return this.#create({
			paymentMethodId: method.value.paymentMethodId,
			promoCode: this.promo.state === 'valid' ? this.promoCode.trim() : null,
			billingCurrency: this.billingCurrency
		});
	}

	async #create(billing: HostBilling | null): Promise<boolean> {
		this.busy = true;
		const draft = { ...this.naming.values, ...this.details.values };
		const sent = await call('/api/organisations', createdAnswer, {
			method: 'POST',
			json: createOrganisationBody(draft, billing),
			failure: 'Failed to create organisation'
		});
		this.busy = false;
		const id = sent.ok ? (sent.value.data?.id ?? sent.value.id ?? null) : null;
		if (!sent.ok || !id) {
			this.#notify.error(sent.ok ? 'Failed to create organisation' : createFailureText(sent));
			return false;
		}
		this.organisationId = id;
		this.createdName = draft.name.trim();
		this.#notify.success('Organisation created successfully');
		this.#effects.projectsChanged();
		this.wizard.goTo(this.isHost ? 'tools' : 'details');
		return true;
	}

	logoChanged(value: string | null): void {
		this.logo = value;
		this.#effects.logosChanged();
	}

	async saveProfile(): Promise<boolean> {
		const organisationId = this.organisationId;
		if (!organisationId || this.busy) return false;
		if (hasOfficeDetails(this.office)) {
			this.busy = true;
			const sent = await call(`/api/organisations/${encodeURIComponent(organisationId)}/settings/address`, serviceAnswer, {
				method: 'POST',
				json: { name: 'Main Office', ...trimmedAddress(this.office) },
				failure: 'Failed to save office address'
			});
			this.busy = false;
			if (!sent.ok) {
				this.#notify.error(sent.error);
				return false;
			}
		}
		this.wizard.next();
		return true;
	}

	async finishTools(): Promise<boolean> {
		const organisationId = this.organisationId;
		if (!organisationId || this.toolsChoice === '' || this.busy) return false;
		if (this.toolsChoice === 'defaults') {
			this.busy = true;
			const sent = await call('/api/tool-defaults', serviceAnswer, {
				method: 'POST',
				json: { organisationId },
				failure: 'Failed to create tool defaults'
			});
			this.busy = false;
			if (!sent.ok) {
				this.#notify.error(sent.error);
				return false;
			}
			this.#notify.success('Tool defaults created successfully');
		}
		this.wizard.goTo('complete');
		return true;
	}
}
