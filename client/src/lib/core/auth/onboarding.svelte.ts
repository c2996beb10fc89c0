/**
 * The onboarding wizard's state: which step is shown, where the user may go from it, and the
 * profile saves that happen on the way. Service calls come in through `OnboardingActions`, so the
 * rules can be exercised without the page.
 */
import { personNameSchema } from './validation';

export const ONBOARDING_STEPS = [
	{ id: 'name', caption: 'Tell us who you are', optional: false },
	{ id: 'details', caption: 'Optional profile information', optional: true },
	{ id: 'organisation', caption: 'Join or create an organisation', optional: true },
	{ id: 'welcome', caption: "You're all set", optional: false }
] as const;

export type OnboardingStepId = (typeof ONBOARDING_STEPS)[number]['id'];

export const SAVE_PROFILE_FAILED = 'Failed to save profile';

/** The starting step named by the `step` query key; the first step for anything else. */
export function onboardingStartStep(requested: string | null | undefined): OnboardingStepId {
	const known = ONBOARDING_STEPS.find((step) => step.id === requested);
	return known ? known.id : 'name';
}

export function stepCaption(stepId: OnboardingStepId): string {
	const number = ONBOARDING_STEPS.findIndex((step) => step.id === stepId) + 1;
	return `User creation | Step ${number} of ${ONBOARDING_STEPS.length}`;
}

export interface ProfileSave {
	firstName: string;
	lastName: string;
	jobTitle?: string;
	phoneNumber?: string;
	complete: boolean;
}

export type SaveOutcome = { ok: true } | { ok: false; message: string };

export interface OnboardingActions {
	saveProfile(profile: ProfileSave): Promise<SaveOutcome>;
}

export interface OnboardingProfile {
	firstName?: string | null;
	lastName?: string | null;
	jobTitle?: string | null;
	phoneNumber?: string | null;
}

function nameError(value: string): string | null {
	const result = personNameSchema.safeParse(value);
	return result.success ? null : (result.error.issues[0]?.message ?? null);
}

function optionalText(value: string): string | undefined {
	const trimmed = value.trim();
	return trimmed === '' ? undefined : trimmed;
}

/** Steps whose fields are saved when the user moves on with Continue. */
const SAVED_ON_CONTINUE: ReadonlySet<OnboardingStepId> = new Set(['name', 'details']);

export class OnboardingFlow {
	step = $state<OnboardingStepId>('name');
	firstName = $state('');
	lastName = $state('');
	jobTitle = $state('');
	phoneNumber = $state('');
	/** Whether the user already belongs to an organisation (then the organisation step is done). */
	belongsToOrganisation = $state(false);

	/** A save is running (moving on from a step, or finishing). */
	saving = $state(false);
	finishing = $state(false);
	saveError = $state<string | null>(null);

	readonly stepIndex = $derived(ONBOARDING_STEPS.findIndex((step) => step.id === this.step));
	readonly caption = $derived(stepCaption(this.step));
	readonly optional = $derived(ONBOARDING_STEPS[this.stepIndex]?.optional ?? false);
	readonly firstNameError = $derived(nameError(this.firstName));
	readonly lastNameError = $derived(nameError(this.lastName));

	readonly canContinue = $derived.by(() => {
		if (this.saving) return false;
		switch (this.step) {
			case 'name':
				return this.firstNameError === null && this.lastNameError === null;
			case 'organisation':
				return this.belongsToOrganisation;
			case 'details':
				return true;
			case 'welcome':
				return false;
		}
	});

	constructor(
		private readonly actions: OnboardingActions,
		profile: OnboardingProfile = {},
		startStep: OnboardingStepId = 'name'
	) {
		this.firstName = profile.firstName ?? '';
		this.lastName = profile.lastName ?? '';
		this.jobTitle = profile.jobTitle ?? '';
		this.phoneNumber = profile.phoneNumber ?? '';
		this.step = startStep;
	}

	profile(complete: boolean): ProfileSave {
		return {
			firstName: this.firstName.trim(),
			lastName: this.lastName.trim(),
			jobTitle: optionalText(this.jobTitle),
			phoneNumber: optionalText(this.phoneNumber),
			complete
		};
	}

	/** Steps before the current one can be revisited; later ones only by moving forward. */
	canVisit(stepId: OnboardingStepId): boolean {
		const index = ONBOARDING_STEPS.findIndex((step) => step.id === stepId);
		return index >= 0 && index < this.stepIndex && !this.saving;
	}

	visit(stepId: OnboardingStepId): void {
		if (!this.canVisit(stepId)) return;
		this.saveError = null;
		this.step = stepId;
	}

	back(): void {
		const previous = ONBOARDING_STEPS[this.stepIndex - 1];
		if (previous) this.visit(previous.id);
	}

	/** Leaves an optional step without saving what it holds. */
	skip(): void {
		if (!this.optional || this.saving) return;
		this.#advance();
	}

	/** Moves on, saving the profile first when leaving the name or details step. */
	async continue(): Promise<void> {
		if (!this.canContinue) return;
		if (SAVED_ON_CONTINUE.has(this.step)) {
			const saved = await this.#save(false);
			if (!saved) return;
		}
		this.#advance();
	}

	/** The last step's save; true once the service has marked the onboarding complete. */
	async finish(): Promise<boolean> {
		if (this.step !== 'welcome' || this.saving) return false;
		this.finishing = true;
		try {
			return await this.#save(true);
		} finally {
			this.finishing = false;
		}
	}

	#advance(): void {
		const next = ONBOARDING_STEPS[this.stepIndex + 1];
		if (!next) return;
		this.saveError = null;
		this.step = next.id;
	}

	async #save(complete: boolean): Promise<boolean> {
		this.saving = true;
		this.saveError = null;
		try {
			const outcome = await this.actions.saveProfile(this.profile(complete));
			if (!outcome.ok) this.saveError = outcome.message;
			return outcome.ok;
		} catch (error) {
			console.warn('[onboarding] profile save failed:', error);
			this.saveError = SAVE_PROFILE_FAILED;
			return false;
		} finally {
			this.saving = false;
		}
	}
}

/**
 * Enter moves the wizard on, as Continue would, unless the key press belongs to a control that
 * has its own Enter (a button, a link, a multi-line field).
 */
export function enterMeansContinue(event: Pick<KeyboardEvent, 'key' | 'isComposing' | 'target'>): boolean {
	if (event.key !== 'Enter' || event.isComposing) return false;
	const tag = (event.target as { tagName?: unknown } | null)?.tagName;
	return typeof tag !== 'string' || !['BUTTON', 'A', 'TEXTAREA', 'SELECT'].includes(tag.toUpperCase());
}
