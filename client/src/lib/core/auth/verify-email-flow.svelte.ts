/**
 * The e-mail verification page's flow: the six-digit code (sent by itself on the sixth digit),
 * the refusal shown under it, and sending a new code.
 */
import { call, serviceAnswer } from '$lib/core/service';
import type { Notifier } from '$lib/shared/state/notifier';
import { toastNotifier } from '$lib/shared/state/notifier';
import { gotoWithFreshData } from './address';
import { NETWORK_ERROR, submitAuthForm } from './form-submission';
import { cleanReturnPath } from './return-path';
import { sendTimeZone } from './time-zone';
import { CODE_LENGTH_MESSAGE } from './validation';
import { VerificationCodeEntry } from './verification-code.svelte';

export const VERIFY_TEXTS = {
	verified: 'Email verified successfully',
	failed: 'Verification failed. Please try again.',
	resent: 'New verification code sent to your email',
	resendFailed: 'Failed to resend verification code'
} as const;

export interface VerifySteps {
	afterVerify(): Promise<void>;
	go(address: string): Promise<void>;
}

const realSteps: VerifySteps = { afterVerify: sendTimeZone, go: gotoWithFreshData };

export class VerifyEmailFlow {
	readonly entry = new VerificationCodeEntry();
	codeError = $state<string | null>(null);
	resending = $state(false);
	readonly #email: string;
	readonly #steps: VerifySteps;
	readonly #notify: Notifier;

	constructor(email: string, steps: VerifySteps = realSteps, notify: Notifier = toastNotifier) {
		this.#email = email;
		this.#steps = steps;
		this.#notify = notify;
	}

	/** Takes what was typed into the code box; true when the code should now be sent. */
	enter(raw: string): boolean {
		this.codeError = null;
		return this.entry.enter(raw);
	}

	/** Sends the code; true when the address is verified and the user is on the way on. */
	async verify(): Promise<boolean> {
		if (!this.entry.complete) {
			this.codeError = CODE_LENGTH_MESSAGE;
			return false;
		}
		if (!this.entry.beginSubmit()) return false;
		this.codeError = null;
		try {
			const result = await submitAuthForm(
				'/api/auth/verify-email',
				{ email: this.#email, token: this.entry.code },
				{ fields: ['token', 'email'], generalField: 'token', fallback: VERIFY_TEXTS.failed }
			);
			if (result.outcome === 'network-error') {
				console.warn('[verify-email] request failed:', result.error);
				this.codeError = NETWORK_ERROR;
				return false;
			}
			if (result.outcome === 'rejected') {
				this.codeError = result.errors.token ?? result.errors.email ?? VERIFY_TEXTS.failed;
				return false;
			}
			this.#notify.success(VERIFY_TEXTS.verified);
			await this.#steps.afterVerify();
			await this.#steps.go(cleanReturnPath(result.redirectTo ?? '/'));
			return true;
		} finally {
			this.entry.endSubmit();
		}
	}

	/** Asks for a new code; true when one was sent (the boxes are then emptied). */
	async resend(): Promise<boolean> {
		if (this.resending) return false;
		this.resending = true;
		const sent = await call('/api/auth/send-otp', serviceAnswer, {
			method: 'POST',
			json: { email: this.#email },
			failure: VERIFY_TEXTS.resendFailed
		});
		this.resending = false;
		if (!sent.ok) {
			this.#notify.error(sent.error);
			return false;
		}
		this.#notify.success(VERIFY_TEXTS.resent);
		this.entry.clear();
		this.codeError = null;
		return true;
	}
}
