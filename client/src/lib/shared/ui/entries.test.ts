import { describe, expect, it } from 'vitest';
import { amountSchema, optionalDateSchema } from './entry-schemas';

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
