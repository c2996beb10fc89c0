/**
 * The organisation settings page's flow: information, office and mail prefix forms filled from the
 * organisation's record, their saves, and deleting the organisation behind a typed confirmation.
 */
import { call, serviceAnswer } from '$lib/core/service';
import type { OfficeAddress, OrganisationRecord } from '$lib/core/identity';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { addressForm } from '$lib/shared/address/address';
import { mailPrefixSchema, officeSchema, organisationInfoSchema } from './settings-rules';

export interface OrganisationSettingsEffects {
	renamed(organisationId: string, name: string): void;
	deleted(): Promise<void>;
}

export class OrganisationSettingsFlow {
	readonly info: FormState<typeof organisationInfoSchema>;
	readonly office: FormState<typeof officeSchema>;
	readonly prefix: FormState<typeof mailPrefixSchema>;
	readonly deleting = new DialogState();

	readonly #organisationId: string;
	readonly #effects: OrganisationSettingsEffects;
	readonly #notify: Notifier;

	constructor(
		organisationId: string,
		record: (OrganisationRecord & { address?: OfficeAddress | null }) | null | undefined,
		effects: OrganisationSettingsEffects,
		notify: Notifier = toastNotifier
	) {
		this.#organisationId = organisationId;
		this.#effects = effects;
		this.#notify = notify;
		const mainOffice = record?.mainOffice ?? record?.address ?? null;
		this.info = new FormState(
			organisationInfoSchema,
			{
				name: record?.name ?? '',
				description: record?.description ?? '',
				businessNumber: record?.businessNumber ?? '',
				discipline: record?.discipline ?? ''
			},
			notify
		);
		this.office = new FormState(officeSchema, { officeName: mainOffice?.name ?? 'Main Office', ...addressForm(mainOffice) }, notify);
		this.prefix = new FormState(mailPrefixSchema, { mailPrefix: record?.mailPrefix ?? '' }, notify);
	}

	get dirty(): boolean {
		return this.info.dirty || this.office.dirty || this.prefix.dirty;
	}

	get #base(): string {
		return `/api/organisations/${encodeURIComponent(this.#organisationId)}`;
	}

	async saveInfo(): Promise<boolean> {
		const sent = await this.info.submit(
			(values) => call(`${this.#base}/settings/info`, serviceAnswer, { method: 'POST', json: values, failure: 'Failed to update organisation information' }),
			{ success: 'Organisation information updated' }
		);
		if (!sent?.ok) return false;
		this.#effects.renamed(this.#organisationId, this.info.values.name.trim());
		return true;
	}

	async saveOffice(): Promise<boolean> {
		const sent = await this.office.submit(
			({ officeName, ...address }) =>
				call(`${this.#base}/settings/address`, serviceAnswer, {
					method: 'POST',
					json: { name: officeName, ...address },
					failure: 'Failed to update office address'
				}),
			{ success: 'Office address updated' }
		);
		return sent?.ok === true;
	}

	async savePrefix(): Promise<boolean> {
		const sent = await this.prefix.submit(
			(values) => call(`${this.#base}/mail-prefix`, serviceAnswer, { method: 'PUT', json: values, failure: 'Failed to update mail prefix' }),
			{ success: 'Mail prefix updated' }
		);
		return sent?.ok === true;
	}

	remove(): Promise<boolean> {
		return this.deleting.run(async () => {
			const sent = await call('/api/organisations/delete', serviceAnswer, {
				method: 'POST',
				json: { organisationId: this.#organisationId },
				failure: 'Failed to delete organisation'
			});
			if (!sent.ok) {
				this.#notify.error(sent.error);
				return false;
			}
			for (const form of [this.info, this.office, this.prefix]) form.markSaved();
			this.#notify.success('Organisation deleted');
			await this.#effects.deleted();
			return true;
		});
	}
}
