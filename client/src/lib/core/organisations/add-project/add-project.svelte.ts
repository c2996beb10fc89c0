/**
 * The add-project wizard: name and value (the project is created here), optional details, the
 * organisation's templates switched on, done. Each step's form keeps its input when the service
 * refuses it.
 */
import { z } from 'zod';
import { call, serviceAnswer } from '$lib/core/service';
import { recordId } from '$lib/core/identity';
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { Wizard } from '$lib/shared/state/wizard.svelte';
import { DEFAULT_CURRENCY } from '$lib/shared/format/money';
import { projectNameError } from '../form-rules';
import { projectDatesShape, projectValueSchema, withDateOrder } from '../settings/settings-rules';

export type AddProjectStep = 'name' | 'details' | 'tools' | 'complete';

export const ADD_PROJECT_STEPS = [
	{ key: 'name', label: 'Name' },
	{ key: 'details', label: 'Details' },
	{ key: 'tools', label: 'Activate templates' },
	{ key: 'complete', label: 'Complete' }
] as const satisfies readonly { key: AddProjectStep; label: string }[];

export const VALUE_REQUIRED = 'Anticipated project value is required.';

const nameSchema = z.object({
	name: z
		.string()
		.superRefine((text, context) => {
			const message = projectNameError(text);
			if (message) context.addIssue({ code: 'custom', message });
		})
		.transform((text) => text.trim()),
	projectValue: projectValueSchema(VALUE_REQUIRED),
	projectCurrency: z.string()
});

const detailsSchema = withDateOrder(
	z.object({
		projectCode: z.string().transform((text) => text.trim() || null),
		description: z.string().transform((text) => text.trim() || null),
		...projectDatesShape
	}),
	'start',
	'end'
);

const createdAnswer = z.looseObject({ projectId: recordId, organisationId: recordId.nullish() });

export interface CreatedProject {
	projectId: string;
	organisationId: string;
}

export class AddProjectFlow {
	readonly wizard = new Wizard<AddProjectStep>(() => ADD_PROJECT_STEPS);
	readonly naming: FormState<typeof nameSchema>;
	readonly details: FormState<typeof detailsSchema>;
	created = $state<CreatedProject | null>(null);
	activating = $state(false);

	readonly #organisationId: string;
	readonly #onCreated: () => void;
	readonly #notify: Notifier;

	constructor(organisationId: string, onCreated: () => void = () => {}, notify: Notifier = toastNotifier) {
		this.#organisationId = organisationId;
		this.#onCreated = onCreated;
		this.#notify = notify;
		this.naming = new FormState(nameSchema, { name: '', projectValue: '', projectCurrency: DEFAULT_CURRENCY }, notify);
		this.details = new FormState(detailsSchema, { projectCode: '', description: '', start: '', end: '' }, notify);
	}

	async create(): Promise<boolean> {
		const sent = await this.naming.submit(
			(values) =>
				call('/api/add-project', createdAnswer, {
					method: 'POST',
					json: { ...values, organisationId: this.#organisationId },
					failure: 'Failed to create project'
				}),
			{ success: 'Project created successfully' }
		);
		if (!sent?.ok) return false;
		this.created = { projectId: sent.value.projectId, organisationId: sent.value.organisationId ?? this.#organisationId };
		this.#onCreated();
		this.wizard.next();
		return true;
	}

	/** Saves the details when any was given; an empty step just moves on. */
	async saveDetails(): Promise<boolean> {
		const created = this.created;
		if (!created) return false;
		const anyGiven = Object.values(this.details.values).some((value) => value.trim() !== '');
		if (!anyGiven) {
			this.wizard.next();
			return true;
		}
		const naming = this.naming.values;
		const sent = await this.details.submit(
			(values) =>
				call(`/api/projects/${encodeURIComponent(created.projectId)}/settings/info`, serviceAnswer, {
					method: 'POST',
					json: {
						name: naming.name.trim(),
						// The value was read when the project was created; it is sent back as it was stored.
						projectValue: nameSchema.shape.projectValue.safeParse(naming.projectValue).data,
						projectCurrency: naming.projectCurrency,
						projectCode: values.projectCode,
						description: values.description,
						projectStartDate: values.start,
						projectEndDate: values.end
					},
					failure: 'Failed to save project details'
				}),
			{ success: 'Project details saved' }
		);
		if (!sent?.ok) return false;
		this.wizard.next();
		return true;
	}

	async activateTemplates(): Promise<boolean> {
		const created = this.created;
		if (!created || this.activating) return false;
		this.activating = true;
		const sent = await call(`/api/projects/${encodeURIComponent(created.projectId)}/activate-templates`, serviceAnswer, {
			method: 'POST',
			json: { organisationId: created.organisationId },
			failure: 'Failed to activate templates'
		});
		this.activating = false;
		if (!sent.ok) {
			this.#notify.error(sent.error);
			return false;
		}
		this.#notify.success('Templates activated successfully');
		this.wizard.next();
		return true;
	}
}
