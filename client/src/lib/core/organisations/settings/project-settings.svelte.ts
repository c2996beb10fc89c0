/**
 * The project settings page's flow: the information and address forms filled from the project's
 * record, their saves, and archiving or deleting the project behind a typed confirmation. The
 * page is keyed by project, so another project gets a new flow and nothing is copied by effects.
 */
import { call, serviceAnswer } from '$lib/core/service';
import type { ProjectRecord } from '$lib/core/identity';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { addressForm } from '$lib/shared/address/address';
import { supportedCurrency } from '$lib/shared/format/money';
import { addressSchema, projectInfoSchema } from './settings-rules';

export interface ProjectSettingsEffects {
	/** The switcher and lists learn of a change without reloading. */
	renamed(projectId: string, name: string): void;
	archived(projectId: string): Promise<void>;
	deleted(organisationId: string): Promise<void>;
}

function infoValues(project: ProjectRecord | null | undefined) {
	const value = project?.projectValue;
	return {
		name: project?.name ?? '',
		projectValue: value === null || value === undefined ? '' : String(value),
		projectCurrency: supportedCurrency(project?.projectCurrency),
		projectCode: project?.projectCode ?? '',
		description: project?.description ?? '',
		start: project?.projectStartDate ?? '',
		end: project?.projectEndDate ?? ''
	};
}

export class ProjectSettingsFlow {
	readonly info: FormState<ReturnType<typeof projectInfoSchema>>;
	readonly address: FormState<typeof addressSchema>;
	readonly archiving = new DialogState();
	readonly deleting = new DialogState();
	/** The service sends the value only to people allowed to see commercial figures. */
	readonly showsValue: boolean;

	readonly #organisationId: string;
	readonly #projectId: string;
	readonly #effects: ProjectSettingsEffects;
	readonly #notify: Notifier;

	constructor(
		ids: { organisationId: string; projectId: string },
		project: ProjectRecord | null | undefined,
		effects: ProjectSettingsEffects,
		notify: Notifier = toastNotifier
	) {
		this.#organisationId = ids.organisationId;
		this.#projectId = ids.projectId;
		this.#effects = effects;
		this.#notify = notify;
		this.showsValue = project?.projectValue !== undefined;
		this.info = new FormState(projectInfoSchema(this.showsValue), infoValues(project), notify);
		this.address = new FormState(addressSchema, addressForm(project?.address), notify);
	}

	/** Something typed is not saved yet. */
	get dirty(): boolean {
		return this.info.dirty || this.address.dirty;
	}

	get #base(): string {
		return `/api/projects/${encodeURIComponent(this.#projectId)}`;
	}

	async saveInfo(): Promise<boolean> {
		const sent = await this.info.submit(
			(values) =>
				call(`${this.#base}/settings/info`, serviceAnswer, {
					method: 'POST',
					json: {
						name: values.name,
						projectValue: values.projectValue,
						projectCurrency: values.projectCurrency,
						projectCode: values.projectCode,
						description: values.description,
						projectStartDate: values.start,
						projectEndDate: values.end
					},
					failure: 'Failed to update project information'
				}),
			{ success: 'Project information updated' }
		);
		if (!sent?.ok) return false;
		this.#effects.renamed(this.#projectId, this.info.values.name.trim());
		return true;
	}

	async saveAddress(): Promise<boolean> {
		const sent = await this.address.submit(
			(values) =>
				call(`${this.#base}/settings/address`, serviceAnswer, {
					method: 'POST',
					json: values,
					failure: 'Failed to update project address'
				}),
			{ success: 'Project address updated' }
		);
		return sent?.ok === true;
	}

	archive(): Promise<boolean> {
		return this.archiving.run(async () => {
			const sent = await call(`${this.#base}/archive`, serviceAnswer, { method: 'POST', json: {}, failure: 'Failed to archive project' });
			if (!sent.ok) {
				this.#notify.error(sent.error);
				return false;
			}
			this.#notify.success('Project archived');
			await this.#effects.archived(this.#projectId);
			return true;
		});
	}

	remove(): Promise<boolean> {
		return this.deleting.run(async () => {
			const sent = await call('/api/projects/delete', serviceAnswer, {
				method: 'POST',
				json: { projectId: this.#projectId },
				failure: 'Failed to delete project'
			});
			if (!sent.ok) {
				this.#notify.error(sent.error);
				return false;
			}
			// The form is gone with the project: nothing is left to warn about.
			this.info.markSaved();
			this.address.markSaved();
			this.#notify.success('Project deleted');
			await this.#effects.deleted(this.#organisationId);
			return true;
		});
	}
}
