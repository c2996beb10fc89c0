/** An entry's time as the registers show dates: medium date, short time, in the user's zone. */
import { userTimeZone } from '$lib/shared/format/dates';

export function activityTime(timestamp: string | null | undefined, zone = userTimeZone()): string {
	if (!timestamp) return '';
	const date = new Date(timestamp);
	if (Number.isNaN(date.getTime())) return '';
	return new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short', timeZone: zone }).format(date);
}
