/**
 * "Forgot password?": asks the service to mail a reset link.
 */
import { failureText, isSuccess, readServiceAnswer } from '../answer';
import { apiFetch } from '../api';

export const RESET_REQUEST_TEXTS = {
	sentNotice: 'Password reset email sent successfully',
	sentMessage: 'Check your email for password reset instructions!',
	failed: 'Failed to send reset password email'
} as const;

/** How long the confirmation stays up before the dialog closes by itself. */
export const CLOSE_AFTER_SENT_MS = 2000;

/** The request can be sent once the text looks like an address at all; the service checks the rest. */
export function canRequestPasswordReset(text: string): boolean {
	const trimmed = text.trim();
	return trimmed !== '' && trimmed.includes('@');
}

export type ResetRequestOutcome = { ok: true } | { ok: false; message: string };

export async function requestPasswordReset(text: string): Promise<ResetRequestOutcome> {
	try {
		const response = await apiFetch('/api/auth/reset-password', {
			method: 'POST',
			body: JSON.stringify({ email: text.trim().toLowerCase() })
		});
		const answer = await readServiceAnswer(response);
		if (isSuccess(response, answer)) return { ok: true };
		return { ok: false, message: failureText(answer, RESET_REQUEST_TEXTS.failed) };
	} catch (error) {
		console.warn('[auth] reset request failed:', error);
		return { ok: false, message: RESET_REQUEST_TEXTS.failed };
	}
}
