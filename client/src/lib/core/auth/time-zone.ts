/**
 * After a sign-in the service learns the user's time zone, so dates it computes (due dates,
 * e-mail digests) match the user's calendar. Failures never hold up the sign-in.
 */
import { apiFetch } from '../api';
import { releaseAnswer } from '$lib/core/release-answer';

export function systemTimeZone(): string {
	return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

export async function sendTimeZone(): Promise<void> {
	try {
		const response = await apiFetch('/api/settings/timezone', {
			method: 'POST',
			body: JSON.stringify({ timezone: systemTimeZone() })
		});
		await releaseAnswer(response);
	} catch (error) {
		console.warn('[auth] time zone update failed:', error);
	}
}
