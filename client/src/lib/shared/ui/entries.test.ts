import { describe, expect, it } from 'vitest';
import moneyCases from '../../../../../tests/vectors/money.json';
import { amountSchema, optionalDateSchema } from './entry-schemas';
import { readDate, showDate } from './date-entry';
import { readAmount } from './money-entry';

describe('readAmount', () => {
	it.each(moneyCases.parse)('reads $input as the shared cases say', (entry) => {
		const read = readAmount(entry.input);
		if ('amount' in entry) expect(read).toEqual({ ok: true, amount: entry.amount });
		else expect(read).toEqual({ ok: false, error: entry.error });
	});

	it.each([
		['-$15.20', { ok: true, amount: '-15.20' }],
		['$-15', { ok: true, amount: '-15.00' }],
		['-0', { ok: true, amount: '0.00' }],
		['12.', { ok: true, amount: '12.00' }],
		['.', { ok: false, error: 'not_a_number' }],
		['-$-1', { ok: false, error: 'not_a_number' }],
		['1,2345', { ok: false, error: 'not_a_number' }],
		['1 234.50', { ok: true, amount: '1234.50' }]
	])('reads %j', (input, expected) => {
		expect(readAmount(input)).toEqual(expected);
	});
});

describe('readDate', () => {
	it.each([
		['2026-07-01', { ok: true, date: '2026-07-01' }],
		['1 Jul 2026', { ok: true, date: '2026-07-01' }],
		['01 july 2026', { ok: true, date: '2026-07-01' }],
		['1-Jul-2026', { ok: true, date: '2026-07-01' }],
		['29 Feb 2024', { ok: true, date: '2024-02-29' }],
		['29 Feb 2026', { ok: false, error: 'invalid_date' }],
		['2026-02-29', { ok: false, error: 'invalid_date' }],
		['01/07/2026', { ok: false, error: 'ambiguous' }],
		['07/01/2024', { ok: false, error: 'ambiguous' }],
		['1 Jul 26', { ok: false, error: 'invalid_date' }],
		['soon', { ok: false, error: 'invalid_date' }],
		['  ', { ok: false, error: 'blank' }]
	])('reads %j', (input, expected) => {
		expect(readDate(input)).toEqual(expected);
	});

	it.each([
		['2026-07-01', '01 Jul 2026'],
		['2027-01-09', '09 Jan 2027'],
		['not a date', 'not a date'],
		['', '']
	])('shows %j as %j, and what it shows reads back', (iso, shown) => {
		expect(showDate(iso)).toBe(shown);
		if (shown !== iso) expect(readDate(shown)).toEqual({ ok: true, date: iso });
	});
});

describe('entry schemas', () => {
	it.each([
		['1,234.5', '1234.50'],
		['1.234.5', 'Enter an amount such as 1,234.50 (commas only between thousands).'],
		['12.345', 'Use no more than two decimal places.'],
		['', 'Value is required.']
	])('amount %j gives %j', (text, expected) => {
		const result = amountSchema({ blank: 'Value is required.' }).safeParse(text);
		expect(result.success ? result.data : result.error.issues[0]?.message).toBe(expected);
	});

	it.each([
		['', null],
		['2026-07-01', '2026-07-01'],
		['3 Mar 2025', '2025-03-03']
	])('optional date %j', (text, expected) => {
		expect(optionalDateSchema.parse(text)).toBe(expected);
	});

	it('refuses an ambiguous date with the reason', () => {
		const result = optionalDateSchema.safeParse('01/07/2026');
		expect(result.success).toBe(false);
		expect(result.error?.issues[0]?.message).toBe('Write the month as a word, e.g. 01 Jul 2026.');
	});
});
