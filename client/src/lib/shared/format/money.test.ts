import { describe, expect, it } from 'vitest';
import vectors from '../../../../../tests/vectors/money.json';
import {
	formatMoney,
	isPositiveAmount,
	multiplyMoney,
	parseMoney,
	percentageOf,
	roundMoney,
	sumMoney,
	supportedCurrency
} from './money';

describe('money cases shared with the service', () => {
	it.each(vectors.parse)('parses $input', (row) => {
		const expected = 'error' in row ? { ok: false, error: row.error } : { ok: true, amount: row.amount };
		expect(parseMoney(row.input)).toEqual(expected);
	});

	it.each(vectors.round)('rounds $amount to $rounded', ({ amount, rounded }) => {
		expect(roundMoney(amount)).toBe(rounded);
	});

	it.each(vectors.format)('shows $amount $currency as $text', ({ amount, currency, text }) => {
		expect(formatMoney(amount, currency)).toBe(text);
	});

	it.each(vectors.percentage)('$percent % of $amount is $result', ({ amount, percent, result }) => {
		expect(percentageOf(amount, percent)).toBe(result);
	});

	it.each(vectors.sum)('sums $amounts to $total', ({ amounts, total }) => {
		expect(sumMoney(amounts)).toBe(total);
	});
});

describe('typed amounts beyond the shared cases', () => {
	it.each([
		['-$15.20', { ok: true, amount: '-15.20' }],
		['$-15', { ok: true, amount: '-15.00' }],
		['-0', { ok: true, amount: '0.00' }],
		['12.', { ok: true, amount: '12.00' }],
		['1 234.50', { ok: true, amount: '1234.50' }],
		['.', { ok: false, error: 'not_a_number' }],
		['-$-1', { ok: false, error: 'not_a_number' }],
		['1,2345', { ok: false, error: 'not_a_number' }]
	])('reads %j', (input, expected) => {
		expect(parseMoney(input)).toEqual(expected);
	});
});

describe('money arithmetic', () => {
	it.each([
		['0.1', '3', '0.30'],
		['19.99', '1.5', '29.99'],
		['-2.5', '0.01', '-0.03'],
		['0.004', '-1', '0.00']
	])('%s × %s = %s', (amount, factor, product) => {
		expect(multiplyMoney(amount, factor)).toBe(product);
	});

	it.each(['abc', '1e5', '', '1,000'])('refuses to work on %j', (text) => {
		expect(() => roundMoney(text)).toThrow(RangeError);
		expect(formatMoney(text)).toBeNull();
	});

	it.each([
		['USD', 'USD'],
		['eur', 'EUR'],
		[' nzd ', 'NZD'],
		['XYZ', 'AUD'],
		[null, 'AUD']
	])('currency %j is %s', (code, currency) => {
		expect(supportedCurrency(code)).toBe(currency);
	});

	it.each([
		['0.01', true],
		['0', false],
		['-5', false],
		['abc', false],
		[null, false]
	])('%j is a positive amount: %s', (value, expected) => {
		expect(isPositiveAmount(value)).toBe(expected);
	});

	it('shows other currencies by their code (joined by a no-break space) with two decimals', () => {
		expect(formatMoney('1234.5', 'USD')).toBe('USD\u00a01,234.50');
		expect(formatMoney(1500, 'JPY')).toBe('JPY\u00a01,500.00');
	});
});
