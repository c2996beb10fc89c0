/**
 * The time zones the preferences page offers: a city, its zone name, the offset shown beside it
 * (standard time) and the region it is listed under.
 */

export interface TimeZoneChoice {
	city: string;
	zone: string;
	offset: string;
	region: 'Americas' | 'Europe' | 'Africa' | 'Asia' | 'Pacific';
}

export const TIME_ZONES: readonly TimeZoneChoice[] = [
	{ city: 'Midway', zone: 'Pacific/Midway', offset: 'GMT-11', region: 'Americas' },
	{ city: 'Honolulu', zone: 'Pacific/Honolulu', offset: 'GMT-10', region: 'Americas' },
	{ city: 'Anchorage', zone: 'America/Anchorage', offset: 'GMT-9', region: 'Americas' },
	{ city: 'Los Angeles', zone: 'America/Los_Angeles', offset: 'GMT-8', region: 'Americas' },
	{ city: 'Vancouver', zone: 'America/Vancouver', offset: 'GMT-8', region: 'Americas' },
	{ city: 'Denver', zone: 'America/Denver', offset: 'GMT-7', region: 'Americas' },
	{ city: 'Phoenix', zone: 'America/Phoenix', offset: 'GMT-7', region: 'Americas' },
	{ city: 'Chicago', zone: 'America/Chicago', offset: 'GMT-6', region: 'Americas' },
	{ city: 'Mexico City', zone: 'America/Mexico_City', offset: 'GMT-6', region: 'Americas' },
	{ city: 'New York', zone: 'America/New_York', offset: 'GMT-5', region: 'Americas' },
	{ city: 'Toronto', zone: 'America/Toronto', offset: 'GMT-5', region: 'Americas' },
	{ city: 'Bogota', zone: 'America/Bogota', offset: 'GMT-5', region: 'Americas' },
	{ city: 'Lima', zone: 'America/Lima', offset: 'GMT-5', region: 'Americas' },
	{ city: 'Caracas', zone: 'America/Caracas', offset: 'GMT-4', region: 'Americas' },
	{ city: 'Halifax', zone: 'America/Halifax', offset: 'GMT-4', region: 'Americas' },
	{ city: 'Santiago', zone: 'America/Santiago', offset: 'GMT-4', region: 'Americas' },
	{ city: "St. John's", zone: 'America/St_Johns', offset: 'GMT-3:30', region: 'Americas' },
	{ city: 'Sao Paulo', zone: 'America/Sao_Paulo', offset: 'GMT-3', region: 'Americas' },
	{ city: 'Buenos Aires', zone: 'America/Argentina/Buenos_Aires', offset: 'GMT-3', region: 'Americas' },
	{ city: 'Montevideo', zone: 'America/Montevideo', offset: 'GMT-3', region: 'Americas' },
	{ city: 'Azores', zone: 'Atlantic/Azores', offset: 'GMT-1', region: 'Europe' },
	{ city: 'London', zone: 'Europe/London', offset: 'GMT+0', region: 'Europe' },
	{ city: 'Dublin', zone: 'Europe/Dublin', offset: 'GMT+0', region: 'Europe' },
	{ city: 'Lisbon', zone: 'Europe/Lisbon', offset: 'GMT+0', region: 'Europe' },
	{ city: 'Paris', zone: 'Europe/Paris', offset: 'GMT+1', region: 'Europe' },
	{ city: 'Berlin', zone: 'Europe/Berlin', offset: 'GMT+1', region: 'Europe' },
	{ city: 'Madrid', zone: 'Europe/Madrid', offset: 'GMT+1', region: 'Europe' },
	{ city: 'Rome', zone: 'Europe/Rome', offset: 'GMT+1', region: 'Europe' },
	{ city: 'Amsterdam', zone: 'Europe/Amsterdam', offset: 'GMT+1', region: 'Europe' },
	{ city: 'Stockholm', zone: 'Europe/Stockholm', offset: 'GMT+1', region: 'Europe' },
	{ city: 'Warsaw', zone: 'Europe/Warsaw', offset: 'GMT+1', region: 'Europe' },
	{ city: 'Athens', zone: 'Europe/Athens', offset: 'GMT+2', region: 'Europe' },
	{ city: 'Helsinki', zone: 'Europe/Helsinki', offset: 'GMT+2', region: 'Europe' },
	{ city: 'Kyiv', zone: 'Europe/Kyiv', offset: 'GMT+2', region: 'Europe' },
	{ city: 'Istanbul', zone: 'Europe/Istanbul', offset: 'GMT+3', region: 'Europe' },
	{ city: 'Moscow', zone: 'Europe/Moscow', offset: 'GMT+3', region: 'Europe' },
	{ city: 'Lagos', zone: 'Africa/Lagos', offset: 'GMT+1', region: 'Africa' },
	{ city: 'Cairo', zone: 'Africa/Cairo', offset: 'GMT+2', region: 'Africa' },
	{ city: 'Johannesburg', zone: 'Africa/Johannesburg', offset: 'GMT+2', region: 'Africa' },
	{ city: 'Nairobi', zone: 'Africa/Nairobi', offset: 'GMT+3', region: 'Africa' },
	{ city: 'Casablanca', zone: 'Africa/Casablanca', offset: 'GMT+1', region: 'Africa' },
	{ city: 'Dubai', zone: 'Asia/Dubai', offset: 'GMT+4', region: 'Asia' },
	{ city: 'Tehran', zone: 'Asia/Tehran', offset: 'GMT+3:30', region: 'Asia' },
	{ city: 'Karachi', zone: 'Asia/Karachi', offset: 'GMT+5', region: 'Asia' },
	{ city: 'Kolkata', zone: 'Asia/Kolkata', offset: 'GMT+5:30', region: 'Asia' },
	{ city: 'Kathmandu', zone: 'Asia/Kathmandu', offset: 'GMT+5:45', region: 'Asia' },
	{ city: 'Dhaka', zone: 'Asia/Dhaka', offset: 'GMT+6', region: 'Asia' },
	{ city: 'Bangkok', zone: 'Asia/Bangkok', offset: 'GMT+7', region: 'Asia' },
	{ city: 'Jakarta', zone: 'Asia/Jakarta', offset: 'GMT+7', region: 'Asia' },
	{ city: 'Ho Chi Minh City', zone: 'Asia/Ho_Chi_Minh', offset: 'GMT+7', region: 'Asia' },
	{ city: 'Singapore', zone: 'Asia/Singapore', offset: 'GMT+8', region: 'Asia' },
	{ city: 'Kuala Lumpur', zone: 'Asia/Kuala_Lumpur', offset: 'GMT+8', region: 'Asia' },
	{ city: 'Hong Kong', zone: 'Asia/Hong_Kong', offset: 'GMT+8', region: 'Asia' },
	{ city: 'Shanghai', zone: 'Asia/Shanghai', offset: 'GMT+8', region: 'Asia' },
	{ city: 'Manila', zone: 'Asia/Manila', offset: 'GMT+8', region: 'Asia' },
	{ city: 'Tokyo', zone: 'Asia/Tokyo', offset: 'GMT+9', region: 'Asia' },
	{ city: 'Seoul', zone: 'Asia/Seoul', offset: 'GMT+9', region: 'Asia' },
	{ city: 'Perth', zone: 'Australia/Perth', offset: 'GMT+8', region: 'Pacific' },
	{ city: 'Darwin', zone: 'Australia/Darwin', offset: 'GMT+9:30', region: 'Pacific' },
	{ city: 'Adelaide', zone: 'Australia/Adelaide', offset: 'GMT+9:30', region: 'Pacific' },
	{ city: 'Brisbane', zone: 'Australia/Brisbane', offset: 'GMT+10', region: 'Pacific' },
	{ city: 'Sydney', zone: 'Australia/Sydney', offset: 'GMT+10', region: 'Pacific' },
	{ city: 'Melbourne', zone: 'Australia/Melbourne', offset: 'GMT+10', region: 'Pacific' },
	{ city: 'Hobart', zone: 'Australia/Hobart', offset: 'GMT+10', region: 'Pacific' },
	{ city: 'Auckland', zone: 'Pacific/Auckland', offset: 'GMT+12', region: 'Pacific' },
	{ city: 'Fiji', zone: 'Pacific/Fiji', offset: 'GMT+12', region: 'Pacific' }
];

export const NO_TIME_ZONE_LABEL = 'Select timezone...';

/** "Sydney (GMT+10)"; a zone outside the list shows by its own name; none shows the prompt. */
export function timeZoneLabel(zone: string | null | undefined): string {
	if (!zone) return NO_TIME_ZONE_LABEL;
	const choice = TIME_ZONES.find((entry) => entry.zone === zone);
	return choice ? `${choice.city} (${choice.offset})` : zone;
}
