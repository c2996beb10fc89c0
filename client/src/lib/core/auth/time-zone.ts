/**
 * After a sign-in the service learns the user's time zone, so dates it computes (due dates,
 * e-mail digests) match the user's calendar. Failures never hold up the sign-in.
 */
import { call, serviceAnswer } from '$lib/core/service';

export function systemTimeZone(): string {
	return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

export async function sendTimeZone(): Promise<void> {
	const sent = await call('/api/settings/timezone', serviceAnswer, {
		method: 'POST',
		json: { timezone: systemTimeZone() },
		failure: 'Time zone not saved'
	});
	if (!sent.ok) console.warn('[auth] time zone update failed:', sent.error);
}
