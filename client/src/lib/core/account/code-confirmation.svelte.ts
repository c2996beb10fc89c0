/**
 * A change confirmed with a six-digit code sent by e-mail (a new address, a new password): first
 * the code is asked for, then the code typed is sent with the change. The dialog shows the step;
 * closing it starts again.
 */
import type { ServiceAnswer, ServiceResult } from '$lib/core/service';
import { isRecord } from '$lib/core/service';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { codeOf, isCompleteCode } from './account-rules';

export interface CodeConfirmationSteps {
	request(): Promise<ServiceResult<ServiceAnswer>>;
	confirm(code: string): Promise<ServiceResult<ServiceAnswer>>;
	texts: { sent: string; confirmed: string };
	/** After the change is confirmed (reload, close). */
	confirmed?(): Promise<void> | void;
}

export const CODE_INCOMPLETE = 'Enter the 6-digit code';

export class CodeConfirmation {
	step = $state<'request' | 'code'>('request');
	code = $state('');
	busy = $state(false);
	/** Where a refused request said to go (a session that ended), kept for the page. */
	redirectTo = $state<string | null>(null);

	readonly #steps: CodeConfirmationSteps;
	readonly #notify: Notifier;

	constructor(steps: CodeConfirmationSteps, notify: Notifier = toastNotifier) {
		this.#steps = steps;
		this.#notify = notify;
	}

	async requestCode(): Promise<boolean> {
		if (this.busy) return false;
		this.busy = true;
		try {
			const sent = await this.#steps.request();
			if (!sent.ok) {
				const redirect = isRecord(sent.answer) ? sent.answer.redirectTo : undefined;
				if (typeof redirect === 'string') this.redirectTo = redirect;
				this.#notify.error(sent.error);
				return false;
			}
			this.step = 'code';
			this.code = '';
			this.#notify.success(this.#steps.texts.sent);
			return true;
		} finally {
			this.busy = false;
		}
	}

	async confirm(): Promise<boolean> {
		if (this.busy || this.step !== 'code') return false;
		if (!isCompleteCode(this.code)) {
			this.#notify.error(CODE_INCOMPLETE);
			return false;
		}
		this.busy = true;
		try {
			const confirmed = await this.#steps.confirm(codeOf(this.code));
			if (!confirmed.ok) {
				this.#notify.error(confirmed.error);
				return false;
			}
			this.#notify.success(this.#steps.texts.confirmed);
			this.reset();
			await this.#steps.confirmed?.();
			return true;
		} finally {
			this.busy = false;
		}
	}

	reset(): void {
		this.step = 'request';
		this.code = '';
		this.redirectTo = null;
	}
}
