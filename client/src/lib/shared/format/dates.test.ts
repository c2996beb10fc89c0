import { describe, expect, it } from 'vitest';
import vectors from '../../../../../tests/vectors/dates.json';
import {
	formatDate,
	formatDateTime,
	formatRegisterDate,
	formatRegisterDateTime,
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

describe('register date styles', () => {
	// 1 Jul 2026, 1:04 pm in Sydney; still 30 June in Los Angeles.
	const instant = '2026-07-01T03:04:05Z';

	it.each([
		['medium', 'Australia/Sydney', 'Jul 1, 2026'],
		['short', 'Australia/Sydney', '7/1/26'],
		['long', 'Australia/Sydney', 'July 1, 2026'],
		['full', 'Australia/Sydney', 'Wednesday, July 1, 2026'],
		['ordinal', 'Australia/Sydney', '1st Jul 2026'],
		['medium', 'America/Los_Angeles', 'Jun 30, 2026'],
		['ordinal', 'America/Los_Angeles', '30th Jun 2026']
	] as const)('%s in %s', (style, zone, shown) => {
		expect(formatRegisterDate(instant, style, zone)).toBe(shown);
	});

	it('shows medium by default, in the user zone', () => {
		expect(formatRegisterDate(instant)).toBe('Jul 1, 2026');
	});

	it.each([
		[1, '1st'], [2, '2nd'], [3, '3rd'], [4, '4th'], [11, '11th'], [12, '12th'], [13, '13th'],
		[20, '20th'], [21, '21st'], [22, '22nd'], [23, '23rd'], [24, '24th'], [30, '30th'], [31, '31st']
	])('day %i is the %s', (day, ordinal) => {
		const date = `2026-01-${String(day).padStart(2, '0')}`;
		expect(formatRegisterDate(date, 'ordinal', 'UTC')).toBe(`${ordinal} Jan 2026`);
	});

	it.each([
		// Read as UTC: 23:30 UTC is already the next morning in Sydney.
		['2026-07-01 23:30:00', 'Australia/Sydney', 'Jul 2, 2026'],
		['2026-07-01 23:30:00', 'UTC', 'Jul 1, 2026'],
		// A calendar date is that day in every zone.
		['2026-07-01', 'America/Los_Angeles', 'Jul 1, 2026'],
		['2026-07-01', 'Pacific/Kiritimati', 'Jul 1, 2026'],
		[new Date('2026-07-01T03:04:05Z'), 'UTC', 'Jul 1, 2026'],
		[Date.UTC(2026, 6, 1, 3), 'UTC', 'Jul 1, 2026']
	])('reads %s in %s', (value, zone, shown) => {
		expect(formatRegisterDate(value, 'medium', zone)).toBe(shown);
	});

	it.each([['yesterday'], ['2026-02-30'], ['2026-02-30 10:00:00'], [new Date(Number.NaN)], [{ at: 1 }]])(
		'shows "Invalid Date" for %s',
		(value) => {
			expect(formatRegisterDate(value)).toBe('Invalid Date');
			expect(formatRegisterDateTime(value)).toBe('Invalid Date');
		}
	);

	it.each([[null], [undefined], ['']])('shows nothing for %s', (value) => {
		expect(formatRegisterDate(value)).toBe('');
		expect(formatRegisterDateTime(value)).toBe('');
	});

	it('hovers with the full date and the long time', () => {
		expect(formatRegisterDateTime('2026-07-01 03:04:05', 'Australia/Sydney')).toBe(
			'Wednesday, July 1, 2026 at 1:04:05 PM GMT+10'
		);
	});
});
