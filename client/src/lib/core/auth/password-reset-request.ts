/**
 * "Forgot password?": asks the service to mail a reset link.
 */
import { call, serviceAnswer } from '../service';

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
	const sent = await call('/api/auth/reset-password', serviceAnswer, {
		method: 'POST',
		json: { email: text.trim().toLowerCase() },
		failure: RESET_REQUEST_TEXTS.failed
	});
	return sent.ok ? { ok: true } : { ok: false, message: sent.error };
}
