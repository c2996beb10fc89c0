/**
 * The security page's flow: the new password confirmed with a code from the account's address, and
 * linking and unlinking the sign-in providers. Linking asks the service for a one-time link ticket
 * and opens the provider page with it: on the desktop in the system browser (which has no session
 * of its own; the answer comes back through the `mavoli://` return of the provider sign-in), in a
 * browser in the window itself.
 */
import { z } from 'zod';
import { call, getApiBaseUrl, serviceAnswer, successText } from '$lib/core/service';
import { invoke } from '$lib/core/native';
import { isDesktop, pageWindow } from '$lib/core/platform';
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { newPasswordSchema } from './account-rules';
import { CodeConfirmation } from './code-confirmation.svelte';

export type LinkedProvider = 'google' | 'microsoft' | 'apple';

export const PROVIDERS: readonly { key: LinkedProvider; label: string }[] = [
	{ key: 'google', label: 'Google' },
	{ key: 'microsoft', label: 'Microsoft' },
	{ key: 'apple', label: 'Apple' }
];

export const SECURITY_PAGE = '/settings/account/security';

export function providerLabel(provider: LinkedProvider): string {
	return PROVIDERS.find((entry) => entry.key === provider)?.label ?? provider;
}

export interface SecurityEffects {
	reload(): Promise<void>;
	/** Opens the provider page; false when it could not be opened. */
	openProviderPage(address: string): Promise<boolean>;
}

/** The system browser on the desktop, the window itself in a browser. */
export async function openProviderPage(address: string): Promise<boolean> {
	if (!isDesktop()) {
		pageWindow()?.location.assign(address);
		return true;
	}
	try {
		await invoke('shell.open', { path: address });
		return true;
	} catch (error) {
		console.error('[account] could not open the system browser:', error);
		return false;
	}
}

const linkAnswer = z.looseObject({ url: z.string().startsWith('/auth/') });

export class SecurityFlow {
	readonly password = new FormState(newPasswordSchema, { password: '', confirmPassword: '' });
	readonly passwordChange: CodeConfirmation;
	/** The provider being linked or unlinked, while that runs. */
	linking = $state<LinkedProvider | null>(null);
	unlinking = $state<LinkedProvider | null>(null);
	/** After the browser was opened for a link: the page says where to finish. */
	waitingForBrowser = $state<LinkedProvider | null>(null);

	readonly #effects: SecurityEffects;
	readonly #notify: Notifier;

	constructor(effects: SecurityEffects, notify: Notifier = toastNotifier) {
		this.#effects = effects;
		this.#notify = notify;
		this.passwordChange = new CodeConfirmation(
			{
				request: () => call('/api/auth/change-password', serviceAnswer, { method: 'POST', failure: 'Failed to send OTP' }),
				confirm: (otp) =>
					call('/api/auth/change-password/verify', serviceAnswer, {
						method: 'POST',
						json: { password: this.password.values.password, otp },
						failure: 'Invalid OTP'
					}),
				texts: { sent: 'OTP sent to your email address', confirmed: 'Password changed successfully' },
				confirmed: () => this.password.reset({ password: '', confirmPassword: '' })
			},
			notify
		);
	}

	/** The code is asked for only once the new password meets the rules and is typed twice alike. */
	async sendPasswordCode(): Promise<boolean> {
		this.password.submitted = true;
		if (!this.password.valid) return false;
		return this.passwordChange.requestCode();
	}

	/** Closing the dialog clears it. */
	closePasswordDialog(): void {
		this.passwordChange.reset();
		this.password.reset({ password: '', confirmPassword: '' });
	}

	async link(provider: LinkedProvider): Promise<boolean> {
		if (this.linking !== null) return false;
		this.linking = provider;
		try {
			const ticket = await call(`/api/auth/${provider}/link`, linkAnswer, {
				method: 'POST',
				json: { returnTo: SECURITY_PAGE },
				failure: `Failed to link ${providerLabel(provider)} account`
			});
			if (!ticket.ok) {
				this.#notify.error(ticket.error);
				return false;
			}
			const opened = await this.#effects.openProviderPage(`${getApiBaseUrl()}${ticket.value.url}`);
			if (!opened) {
				this.#notify.error(`Failed to link ${providerLabel(provider)} account`);
				return false;
			}
			this.waitingForBrowser = provider;
			return true;
		} finally {
			this.linking = null;
		}
	}

	async unlink(provider: LinkedProvider): Promise<boolean> {
		if (this.unlinking !== null) return false;
		this.unlinking = provider;
		const label = providerLabel(provider);
		try {
			const unlinked = await call(`/api/auth/${provider}/unlink`, serviceAnswer, {
				method: 'POST',
				failure: `Failed to unlink ${label} account`
			});
			if (!unlinked.ok) {
				this.#notify.error(unlinked.error);
				return false;
			}
			this.#notify.success(successText(unlinked.value, `${label} account unlinked successfully`));
			await this.#effects.reload();
			return true;
		} finally {
			this.unlinking = null;
		}
	}
}
