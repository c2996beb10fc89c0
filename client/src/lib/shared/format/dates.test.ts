import { describe, expect, it } from 'vitest';
import vectors from '../../../../../tests/vectors/dates.json';
import {
	formatDate,
	formatDateTime,
	localDayStart,
	parseDate,
	readTypedDate,
	showCalendarDate,
	userTimeZone
} from './dates';

describe('date cases shared with the service', () => {
	it.each(vectors.parseDate)('parses $input', (row) => {
		const expected = 'error' in row ? { ok: false, error: row.error } : { ok: true, date: row.date };
		expect(parseDate(row.input)).toEqual(expected);
	});

	it.each(vectors.display)('shows $instant in $zone', ({ instant, zone, date, dateTime }) => {
		expect(formatDate(instant, zone)).toBe(date);
		expect(formatDateTime(instant, zone)).toBe(dateTime);
	});

	it.each(vectors.localDayStart)('$date begins at $instant in $zone', ({ date, zone, instant }) => {
		expect(localDayStart(date, zone)).toBe(instant);
	});
});

describe('dates in the user zone', () => {
	it('runs the tests in the zone the set-up file pins', () => {
		expect(userTimeZone()).toBe('Australia/Sydney');
		expect(formatDate('2026-06-30T14:30:00Z')).toBe('01 Jul 2026');
	});

	it.each([
		['a calendar date is the same day in every zone', '2026-07-01', 'Pacific/Honolulu', '01 Jul 2026'],
		['nothing', null, 'Australia/Sydney', ''],
		['an unreadable text', 'soon', 'Australia/Sydney', ''],
		['a Date', new Date('2026-12-31T13:00:00Z'), 'Australia/Sydney', '01 Jan 2027']
	])('%s', (_case, value, zone, expected) => {
		expect(formatDate(value, zone)).toBe(expected);
	});

	it.each(['2026-02-29', 'x'])('has no day start for %j', (date) => {
		expect(localDayStart(date, 'Australia/Sydney')).toBeNull();
	});
});

describe('typed dates', () => {
	it.each([
		['1 Jul 2026', { ok: true, date: '2026-07-01' }],
		['01 July 2026', { ok: true, date: '2026-07-01' }],
		['29-Feb-2024', { ok: true, date: '2024-02-29' }],
		['2026-07-01', { ok: true, date: '2026-07-01' }],
		['29 Feb 2026', { ok: false, error: 'invalid_date' }],
		['01/07/2026', { ok: false, error: 'ambiguous' }],
		['1 Jul 26', { ok: false, error: 'invalid_date' }],
		['01 july 2026', { ok: true, date: '2026-07-01' }],
		['07/01/2024', { ok: false, error: 'ambiguous' }],
		['2026-13-01', { ok: false, error: 'invalid_date' }],
		['soon', { ok: false, error: 'invalid_date' }],
		['  ', { ok: false, error: 'blank' }]
	])('%j', (text, expected) => {
		expect(readTypedDate(text)).toEqual(expected);
	});

	it.each([
		['2026-07-01', '01 Jul 2026'],
		['2027-01-09', '09 Jan 2027'],
		['2026', '2026'],
		['not a date', 'not a date'],
		['', '']
	])('shows %j as %j, and what it shows reads back', (iso, shown) => {
		expect(showCalendarDate(iso)).toBe(shown);
		if (shown !== iso) expect(readTypedDate(shown)).toEqual({ ok: true, date: iso });
	});
});
