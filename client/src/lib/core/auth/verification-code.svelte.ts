/**
 * The six-digit code of e-mail verification. The form submits by itself once the sixth digit is
 * in, but only once per complete code: a refused code is not sent again until it has changed.
 */

export const CODE_LENGTH = 6;

/** Only digits count; anything else typed or pasted ("123 456", "12-34-56") is dropped. */
export function codeDigits(raw: string): string {
	return raw.replace(/\D/g, '').slice(0, CODE_LENGTH);
}

export class VerificationCodeEntry {
	code = $state('');
	submitting = $state(false);
	/** The complete code last sent; cleared as soon as the code is no longer complete. */
	#sentCode: string | null = null;

	readonly complete = $derived(this.code.length === CODE_LENGTH);

	/** Takes what the user typed; true when the form should now submit by itself. */
	enter(raw: string): boolean {
		this.code = codeDigits(raw);
		if (!this.complete) this.#sentCode = null;
		return this.shouldSubmit();
	}

	shouldSubmit(): boolean {
		return this.complete && !this.submitting && this.code !== this.#sentCode;
	}

	/** Marks the current code as sent; false (and nothing changes) when a submission is running. */
	beginSubmit(): boolean {
		if (this.submitting) return false;
		this.submitting = true;
		this.#sentCode = this.code;
		return true;
	}

	endSubmit(): void {
		this.submitting = false;
	}

	clear(): void {
		this.code = '';
		this.#sentCode = null;
	}
}
