/**
 * Dates as people see them: one display form ("01 Jul 2026", with the time "01 Jul 2026, 1:59
 * am"), always in the user's own time zone, and the reading of dates they type. Service
 * date-times are ISO instants; calendar dates (a due date, a start date) are ISO dates
 * ("2026-07-01") and are shown as they are, never shifted by a zone.
 */
import { tz, TZDate } from '@date-fns/tz';
import { format, isValid, parse } from 'date-fns';

export const DATE_FORMAT = 'dd MMM yyyy';
export const DATE_TIME_FORMAT = 'dd MMM yyyy, h:mm aaa';

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The zone of the computer the interface runs on. */
export function userTimeZone(): string {
	return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

function calendarParts(text: string): [number, number, number] | null {
	const match = ISO_DATE.exec(text);
	if (!match) return null;
	const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
	// Noon, so that no zone rule can move the day.
	const date = new Date(Date.UTC(year, month - 1, day, 12));
	const exists = date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
	return exists ? [year, month, day] : null;
}

export type DateParseError = 'blank' | 'invalid_date';
export type DateParse = { ok: true; date: string } | { ok: false; error: DateParseError };

/** Reads an ISO calendar date ("2026-07-01"); a day that does not exist ("2026-02-29") is refused. */
export function parseDate(text: string): DateParse {
	const trimmed = text.trim();
	if (trimmed === '') return { ok: false, error: 'blank' };
	return calendarParts(trimmed) ? { ok: true, date: trimmed } : { ok: false, error: 'invalid_date' };
}

/** An instant from an ISO text or a Date, or null for anything unreadable. */
function instantOf(value: string | Date): Date | null {
	const date = typeof value === 'string' ? new Date(value) : value;
	return isValid(date) ? date : null;
}

function shown(value: string | Date | null | undefined, pattern: string, zone: string): string {
	if (value === null || value === undefined || value === '') return '';
	if (typeof value === 'string') {
		const parts = calendarParts(value.trim());
		// A calendar date has no zone: it is the same day everywhere.
		if (parts) return format(new Date(parts[0], parts[1] - 1, parts[2], 12), pattern);
	}
	const instant = instantOf(value);
	return instant ? format(instant, pattern, { in: tz(zone) }) : '';
}

/** "01 Jul 2026" in the user's zone; an ISO calendar date as that day; '' for nothing or nonsense. */
export function formatDate(value: string | Date | null | undefined, zone = userTimeZone()): string {
	return shown(value, DATE_FORMAT, zone);
}

/** "01 Jul 2026, 12:30 am" in the user's zone; '' for nothing or nonsense. */
export function formatDateTime(value: string | Date | null | undefined, zone = userTimeZone()): string {
	return shown(value, DATE_TIME_FORMAT, zone);
}

/**
 * The instant a calendar day begins in a zone, as the ISO text forms send for a typed date (the
 * service then reads the day the user meant, whatever its own zone). Null for an invalid date.
 */
export function localDayStart(date: string, zone = userTimeZone()): string | null {
	const parts = calendarParts(date.trim());
	if (!parts) return null;
	return new Date(new TZDate(parts[0], parts[1] - 1, parts[2], zone).getTime()).toISOString();
}

/** A calendar date in the shown form ("01 Jul 2026"); any other text is returned as it is. */
export function showCalendarDate(text: string): string {
	const parts = calendarParts(text.trim());
	return parts ? format(new Date(parts[0], parts[1] - 1, parts[2], 12), DATE_FORMAT) : text;
}

export type TypedDateError = DateParseError | 'ambiguous';
export type TypedDate = { ok: true; date: string } | { ok: false; error: TypedDateError };

const TYPED_FORMATS = ['d MMM yyyy', 'd MMMM yyyy'];
const REFERENCE = new Date(2000, 0, 1, 12);

/**
 * Reads a date typed into a date field: the shown form ("1 Jul 2026", "01 July 2026") or ISO.
 * The month is a word, so day and month cannot be mistaken for each other; an all-number date
 * other than ISO ("01/07/2026") is refused as ambiguous rather than read one way or the other.
 */
export function readTypedDate(text: string): TypedDate {
	const trimmed = text.trim();
	if (trimmed === '') return { ok: false, error: 'blank' };
	if (ISO_DATE.test(trimmed)) return parseDate(trimmed);
	const words = trimmed.replace(/[\s,/.-]+/g, ' ');
	if (/^\d+ \d+ \d+$/.test(words)) return { ok: false, error: 'ambiguous' };
	// A four-digit year only: "1 Jul 26" would otherwise be the year 26.
	if (!/ \d{4}$/.test(words)) return { ok: false, error: 'invalid_date' };
	for (const pattern of TYPED_FORMATS) {
		const date = parse(words, pattern, REFERENCE);
		if (isValid(date)) return { ok: true, date: format(date, 'yyyy-MM-dd') };
	}
	return { ok: false, error: 'invalid_date' };
}

export const TYPED_DATE_MESSAGES: Record<TypedDateError, string> = {
	blank: 'Enter a date.',
	ambiguous: 'Write the month as a word, e.g. 01 Jul 2026.',
	invalid_date: 'Enter a date such as 01 Jul 2026.'
};

/** The styles registers show dates in ("en-US"); `ordinal` is "1st Jul 2026". */
export type RegisterDateStyle = 'medium' | 'short' | 'long' | 'full' | 'ordinal';

// "2026-07-01 13:45:00": how some service records write UTC date-times.
const SPACED_UTC = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/;

/**
 * A register value as an instant: a Date, a time in milliseconds, an ISO text, or the
 * "YYYY-MM-DD HH:MM:SS" form read as UTC. An ISO calendar date is noon of that day in `zone`, so
 * it shows as the same day everywhere. Null for nothing; an invalid Date for nonsense.
 */
export function readRegisterDate(value: unknown, zone = userTimeZone()): Date | null {
	if (value === null || value === undefined || value === '') return null;
	if (value instanceof Date) return value;
	if (typeof value === 'number') return new Date(value);
	if (typeof value !== 'string') return new Date(Number.NaN);
	const text = value.trim();
	const spaced = SPACED_UTC.exec(text);
	if (spaced) {
		const [year = 0, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0] = spaced.slice(1).map(Number);
		const date = new Date(Date.UTC(year, month - 1, day, hours, minutes, seconds));
		// "2026-02-30 10:00:00" is no date, not the 2nd of March.
		return date.getUTCDate() === day && date.getUTCHours() === hours ? date : new Date(Number.NaN);
	}
	const parts = calendarParts(text);
	if (parts) return new Date(new TZDate(parts[0], parts[1] - 1, parts[2], 12, zone).getTime());
	if (ISO_DATE.test(text)) return new Date(Number.NaN);
	return new Date(text);
}

function ordinalSuffix(day: number): string {
	if (day >= 4 && day <= 20) return 'th';
	return ({ 1: 'st', 2: 'nd', 3: 'rd' } as Record<number, string>)[day % 10] ?? 'th';
}

/**
 * A register date in the user's zone: "Jul 1, 2026" (medium, the default), "7/1/26" (short),
 * "July 1, 2026" (long), "Wednesday, July 1, 2026" (full), "1st Jul 2026" (ordinal).
 * "Invalid Date" for an unreadable value, '' for none.
 */
export function formatRegisterDate(value: unknown, style: RegisterDateStyle = 'medium', zone = userTimeZone()): string {
	const date = readRegisterDate(value, zone);
	if (date === null) return '';
	if (!isValid(date)) return 'Invalid Date';
	if (style === 'ordinal') {
		const parts = new Intl.DateTimeFormat('en-US', { day: 'numeric', month: 'short', year: 'numeric', timeZone: zone })
			.formatToParts(date);
		const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? '';
		const day = Number(part('day'));
		return `${day}${ordinalSuffix(day)} ${part('month')} ${part('year')}`;
	}
	return new Intl.DateTimeFormat('en-US', { dateStyle: style, timeZone: zone }).format(date);
}

/** The hover text of a register date: full date and long time, "en-US", in the user's zone. */
export function formatRegisterDateTime(value: unknown, zone = userTimeZone()): string {
	const date = readRegisterDate(value, zone);
	if (date === null) return '';
	if (!isValid(date)) return 'Invalid Date';
	return new Intl.DateTimeFormat('en-US', { dateStyle: 'full', timeStyle: 'long', timeZone: zone }).format(date);
}
