/**
 * The profile page's flow: the profile form, the change of e-mail address with a code, the
 * organisations (primary one, active one, leaving) and deleting the account. What the page must do
 * afterwards (reload the data, leave for the sign-in page) comes in as effects.
 */
import { z } from 'zod';
import { call, serviceAnswer, successText } from '$lib/core/service';
import { ActiveOrganisationChooser } from '$lib/core/organisations/active-organisation.svelte';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { EMAIL_MISMATCH, confirmsEmail, profileSchema, profileValues } from './account-rules';
import { organisationSummary, type OrganisationSummary, type ProfileData, type UserOrganisation } from './account-data';
import { CodeConfirmation } from './code-confirmation.svelte';
import { removeAvatar, uploadAvatar } from '$lib/core/auth/onboarding-service';

export interface ProfileEffects {
	/** The page's data is read again (after the address or the organisations changed). */
	reload(): Promise<void>;
	/** The account is gone: the window leaves for the sign-in page. */
	accountDeleted(): Promise<void>;
}

export const PRIMARY_ORGANISATION_REFUSAL =
	'You cannot leave your primary organisation. Please change your primary organisation first.';

const organisationList = z.looseObject({ organisations: z.array(organisationSummary) });

export class ProfileFlow {
	readonly form: FormState<typeof profileSchema>;
	readonly emailChange: CodeConfirmation;
	/** The address the e-mail dialog asks for. */
	newEmail = $state('');
	readonly leaving = new DialogState<UserOrganisation>();
	readonly deleting = new DialogState();
	readonly changingOrganisation = new DialogState();
	/** The organisations offered by the change dialog, once loaded. */
	organisationChoices = $state<OrganisationSummary[]>([]);
	organisationChoicesFailed = $state(false);
	chosenOrganisation = $state('');
	/** The organisation being made active, while that runs. */
	settingActive = $state<string | null>(null);
	avatarUrl = $state<string | null>(null);
	avatarBusy = $state(false);

	readonly #userId: string;
	readonly #email: string;
	readonly #effects: ProfileEffects;
	readonly #notify: Notifier;
	readonly #active = new ActiveOrganisationChooser();

	constructor(data: ProfileData, effects: ProfileEffects, notify: Notifier = toastNotifier) {
		this.#userId = String(data.user.id);
		this.#email = data.user.email;
		this.#effects = effects;
		this.#notify = notify;
		this.form = new FormState(profileSchema, profileValues(data.user), notify);
		this.avatarUrl = data.user.avatarUrl ?? null;
		this.emailChange = new CodeConfirmation(
			{
				request: () =>
					call('/api/auth/change-email', serviceAnswer, {
						method: 'POST',
						json: { email: this.newEmail.trim() },
						failure: 'Failed to send OTP'
					}),
				confirm: (otp) =>
					call('/api/auth/change-email/verify', serviceAnswer, {
						method: 'POST',
						json: { email: this.newEmail.trim(), otp },
						failure: 'Invalid OTP'
					}),
				texts: { sent: 'OTP sent to your new email address', confirmed: 'Email changed successfully' },
				confirmed: () => effects.reload()
			},
			notify
		);
	}

	save(): Promise<boolean> {
		return this.form
			.submit(
				(values) =>
					call('/api/settings/profile', serviceAnswer, {
						method: 'POST',
						json: values,
						failure: 'Failed to update profile. Please try again.'
					}),
				{ success: 'Profile updated successfully' }
			)
			.then((sent) => sent?.ok === true);
	}

	async changeAvatar(file: File): Promise<boolean> {
		if (this.avatarBusy) return false;
		this.avatarBusy = true;
		try {
			const uploaded = await uploadAvatar(file);
			if (!uploaded.ok) {
				this.#notify.error('Failed to upload avatar');
				return false;
			}
			this.avatarUrl = uploaded.avatarUrl;
			this.#notify.success('Avatar updated successfully');
			return true;
		} finally {
			this.avatarBusy = false;
		}
	}

	async deleteAvatar(): Promise<boolean> {
		if (this.avatarBusy) return false;
		this.avatarBusy = true;
		try {
			const removed = await removeAvatar();
			if (!removed.ok) {
				this.#notify.error('Failed to delete avatar');
				return false;
			}
			this.avatarUrl = null;
			this.#notify.success('Avatar deleted successfully');
			return true;
		} finally {
			this.avatarBusy = false;
		}
	}

	/** Closing the e-mail dialog forgets what was typed in it. */
	closeEmailChange(): void {
		this.emailChange.reset();
		this.newEmail = '';
	}

	async setActive(membership: UserOrganisation): Promise<boolean> {
		if (membership.isActive || this.settingActive !== null) return false;
		this.settingActive = String(membership.organisationId);
		try {
			const changed = await this.#active.choose(String(membership.organisationId), null);
			if (changed.kind !== 'changed') {
				this.#notify.error(changed.kind === 'failed' ? changed.notice : 'Failed to set active organisation');
				return false;
			}
			this.#notify.success(changed.notice);
			await this.#effects.reload();
			return true;
		} finally {
			this.settingActive = null;
		}
	}

	/** Leaving the primary organisation is refused here as well as by the service; nothing is sent. */
	askToLeave(membership: UserOrganisation): void {
		if (membership.isActive) {
			this.#notify.error(PRIMARY_ORGANISATION_REFUSAL);
			return;
		}
		this.leaving.show(membership);
	}

	leave(): Promise<boolean> {
		return this.leaving.run(async (membership) => {
			if (membership.isActive) {
				this.#notify.error(PRIMARY_ORGANISATION_REFUSAL);
				return false;
			}
			const left = await call('/api/settings/profile/organisation/leave', serviceAnswer, {
				method: 'POST',
				json: { organisationId: membership.organisationId },
				failure: 'Failed to leave organisation'
			});
			if (!left.ok) {
				this.#notify.error(left.error);
				return false;
			}
			this.#notify.success(successText(left.value, 'Successfully left organisation'));
			await this.#effects.reload();
			return true;
		});
	}

	async openOrganisationChange(currentId: string | null): Promise<void> {
		this.changingOrganisation.show(true);
		this.chosenOrganisation = currentId ?? '';
		this.organisationChoicesFailed = false;
		const listed = await call('/api/organisations', organisationList, { failure: 'Failed to load organisations' });
		if (!listed.ok) {
			this.organisationChoicesFailed = true;
			this.#notify.error('Failed to load organisations');
			return;
		}
		this.organisationChoices = listed.value.organisations;
	}

	/** The primary organisation changes only for the signed-in user, whose id the page was loaded for. */
	changeOrganisation(): Promise<boolean> {
		return this.changingOrganisation.run(async () => {
			if (this.chosenOrganisation === '') return false;
			const changed = await call(`/api/users/${encodeURIComponent(this.#userId)}/organisation`, serviceAnswer, {
				method: 'PATCH',
				json: { organisationId: this.chosenOrganisation },
				failure: 'Failed to update organisation'
			});
			if (!changed.ok) {
				this.#notify.error(changed.error);
				return false;
			}
			this.#notify.success('Organisation updated successfully');
			await this.#effects.reload();
			return true;
		});
	}

	/** Sent only when the address is typed exactly; the service checks it again. */
	deleteAccount(typed: string): Promise<boolean> {
		return this.deleting.run(async () => {
			if (!confirmsEmail(typed, this.#email)) {
				this.#notify.error(EMAIL_MISMATCH);
				return false;
			}
			const deleted = await call('/api/settings/account/delete', serviceAnswer, {
				method: 'DELETE',
				json: { email: typed.trim() },
				failure: 'Failed to delete account'
			});
			if (!deleted.ok) {
				this.#notify.error(deleted.error);
				return false;
			}
			this.form.markSaved();
			this.#notify.success('Account deleted successfully');
			await this.#effects.accountDeleted();
			return true;
		});
	}
}
