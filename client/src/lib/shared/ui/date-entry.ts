/**
 * Reading a date as a person types it, in the one form dates are shown in ("01 Jul 2026"). The
 * month is a word, so the day and the month can never be mistaken for each other; an all-number
 * date other than the ISO form ("2026-07-01") is refused rather than read one way or the other.
 */
import { format, isValid, parse } from 'date-fns';

export const DATE_ENTRY_FORMAT = 'dd MMM yyyy';

export type DateEntry = { ok: true; date: string } | { ok: false; error: 'blank' | 'ambiguous' | 'invalid_date' };

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const TYPED_FORMATS = ['d MMM yyyy', 'd MMMM yyyy'];
// A moment in the middle of a day, so no zone shift can move the parsed date.
const REFERENCE = new Date(2000, 0, 1, 12);

function isoOf(date: Date): string {
	return format(date, 'yyyy-MM-dd');
}

/** True for an ISO calendar date that exists ("2026-02-29" does not). */
export function isIsoDate(text: string): boolean {
	const match = ISO_DATE.exec(text);
	if (!match) return false;
	const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12);
	return isValid(date) && isoOf(date) === text;
}

export function readDate(text: string): DateEntry {
	const trimmed = text.trim().replace(/[\s,/.-]+/g, ' ');
	if (trimmed === '') return { ok: false, error: 'blank' };
	if (ISO_DATE.test(text.trim())) return isIsoDate(text.trim()) ? { ok: true, date: text.trim() } : { ok: false, error: 'invalid_date' };
	if (/^\d+ \d+ \d+$/.test(trimmed)) return { ok: false, error: 'ambiguous' };
	for (const pattern of TYPED_FORMATS) {
		const date = parse(trimmed, pattern, REFERENCE);
		// A four-digit year only: "1 Jul 26" would otherwise be the year 26.
		if (isValid(date) && date.getFullYear() >= 1000 && /\d{4}$/.test(trimmed)) return { ok: true, date: isoOf(date) };
	}
	return { ok: false, error: 'invalid_date' };
}

/** An ISO calendar date in the shown form; any other text is returned as it is. */
export function showDate(iso: string): string {
	if (!isIsoDate(iso)) return iso;
	const [year, month, day] = iso.split('-').map(Number) as [number, number, number];
	return format(new Date(year, month - 1, day, 12), DATE_ENTRY_FORMAT);
}

export const DATE_ENTRY_MESSAGES: Record<Exclude<DateEntry, { ok: true }>['error'], string> = {
	blank: 'Enter a date.',
	ambiguous: 'Write the month as a word, e.g. 01 Jul 2026.',
	invalid_date: 'Enter a date such as 01 Jul 2026.'
};
