/**
 * The reset-password page's flow: a new password typed twice, sent with the token from the
 * e-mail; after success a short pause to read the confirmation, then the sign-in page (or where
 * the service says).
 */
import { FormState } from '$lib/shared/state/form-state.svelte';
import { toastNotifier, type ActionResult, type Notifier } from '$lib/shared/state/notifier';
import { gotoWithFreshData } from './address';
import { NETWORK_ERROR, submitAuthForm } from './form-submission';
import { cleanReturnPath } from './return-path';
import { resetPasswordSchema } from './validation';

export const RESET_FAILED = 'An error occurred while resetting password';

/** Long enough to read the confirmation before the next page replaces it. */
export const REDIRECT_PAUSE_MS = 1200;

export class ResetPasswordFlow {
	readonly form: FormState<typeof resetPasswordSchema>;
	succeeded = $state(false);
	readonly #token: string;
	readonly #go: (address: string) => Promise<void>;
	#timer: ReturnType<typeof setTimeout> | undefined;

	constructor(token: string, go: (address: string) => Promise<void> = gotoWithFreshData, notify: Notifier = toastNotifier) {
		this.#token = token;
		this.#go = go;
		this.form = new FormState(resetPasswordSchema, { password: '', confirmPassword: '' }, notify);
	}

	async submit(): Promise<boolean> {
		if (this.succeeded) return false;
		const sent = await this.form.submit(async (values): Promise<ActionResult<string | null>> => {
			const result = await submitAuthForm(
				'/api/auth/reset-password/confirm',
				{ token: this.#token, ...values },
				{ fields: ['password', 'confirmPassword'], generalField: 'password', fallback: RESET_FAILED }
			);
			if (result.outcome === 'success') return { ok: true, value: result.redirectTo };
			if (result.outcome === 'network-error') {
				console.warn('[reset-password] request failed:', result.error);
				return { ok: false, error: RESET_FAILED, fieldErrors: { password: NETWORK_ERROR } };
			}
			return { ok: false, error: RESET_FAILED, fieldErrors: { ...result.errors } };
		}, { failureToast: false });
		if (!sent?.ok) return false;
		this.succeeded = true;
		const target = cleanReturnPath(sent.value ?? '/auth');
		this.#timer = setTimeout(() => void this.#go(target), REDIRECT_PAUSE_MS);
		return true;
	}

	dispose(): void {
		clearTimeout(this.#timer);
	}
}
