/**
 * The sign-in page's flow: log in or sign up with an address and a password. The rules' messages
 * show after the first attempt; the service's refusal shows on its field (a general one on the
 * e-mail) until that field changes; after a login the service learns the time zone, then the
 * whole interface loads again for the signed-in user.
 */
import { FormState } from '$lib/shared/state/form-state.svelte';
import type { ActionResult, Notifier } from '$lib/shared/state/notifier';
import { gotoWithFreshData } from './address';
import { NETWORK_ERROR, submitAuthForm } from './form-submission';
import { cleanReturnPath } from './return-path';
import { signInOperation, type SignInMode, type SignInPageOptions } from './sign-in-page';
import { sendTimeZone } from './time-zone';
import { signInSchema } from './validation';

const FIELDS = ['email', 'password'] as const;

const FAILURE: Record<SignInMode, string> = {
	login: 'Unable to log in. Please try again.',
	signup: 'Unable to sign up. Please try again.'
};

export interface SignInSteps {
	afterLogin(): Promise<void>;
	go(address: string): Promise<void>;
}

const realSteps: SignInSteps = { afterLogin: sendTimeZone, go: gotoWithFreshData };

// Refusals show on the fields, not in toasts.
const silent: Notifier = { success: () => {}, error: () => {} };

export class SignInFlow {
	mode = $state<SignInMode>('login');
	form = $state(new FormState(signInSchema, { email: '', password: '' }, silent));
	readonly #options: SignInPageOptions;
	readonly #steps: SignInSteps;

	constructor(options: SignInPageOptions, steps: SignInSteps = realSteps) {
		this.#options = options;
		this.#steps = steps;
		this.mode = options.mode;
	}

	switchMode(next: SignInMode): void {
		this.mode = next;
		this.form = new FormState(signInSchema, { email: '', password: '' }, silent);
	}

	/** Sends the form; true when the user is signed in and on the way to the next page. */
	async submit(): Promise<boolean> {
		const mode = this.mode;
		const sent = await this.form.submit(async (values): Promise<ActionResult<string | null>> => {
			const result = await submitAuthForm(signInOperation(mode), values, {
				fields: FIELDS,
				generalField: 'email',
				fallback: FAILURE[mode]
			});
			if (result.outcome === 'success') return { ok: true, value: result.redirectTo };
			if (result.outcome === 'network-error') {
				console.warn('[auth] sign-in request failed:', result.error);
				return { ok: false, error: NETWORK_ERROR, fieldErrors: { email: NETWORK_ERROR } };
			}
			const errors: Record<string, string> = { ...result.errors };
			return { ok: false, error: errors.email ?? errors.password ?? FAILURE[mode], fieldErrors: errors };
		});
		if (!sent?.ok) return false;
		if (mode === 'login') await this.#steps.afterLogin();
		await this.#steps.go(cleanReturnPath(sent.value ?? this.#options.returnTo));
		return true;
	}
}
