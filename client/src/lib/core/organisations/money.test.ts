import { describe, expect, it } from 'vitest';
import { decimalInput, formatMoney, isPositiveDecimal, normaliseDecimal, roundDecimal, supportedCurrency } from './money';

describe('decimalInput', () => {
	it.each([
		['1234.56', '1234.56'],
		['$1,234.56', '1234.56'],
		['1.2.3', '1.23'],
		['abc', ''],
		['.5', '.5'],
		['-100', '100'],
		['0001', '0001']
	])('%s → %s', (typed, kept) => {
		expect(decimalInput(typed)).toBe(kept);
	});
});

describe('roundDecimal', () => {
	it.each([
		['1.005', 2, '1.01'],
		['1.004', 2, '1.00'],
		['2.675', 2, '2.68'],
		['-2.675', 2, '-2.68'],
		['9.995', 2, '10.00'],
		['999.999', 2, '1000.00'],
		['-0.004', 2, '0.00'],
		['-0', 2, '0.00'],
		['.5', 0, '1'],
		['1234.4', 0, '1234'],
		['007.1', 2, '7.10'],
		['9007199254740993.01', 2, '9007199254740993.01'],
		['12.', 2, '12.00'],
		['', 2, null],
		['.', 2, null],
		['1e3', 2, null],
		['1,000', 2, null]
	])('%s to %i places → %s', (text, places, expected) => {
		expect(roundDecimal(text, places)).toBe(expected);
	});
});

describe('formatMoney', () => {
	it.each([
		['1234.5', 'AUD', '$1,234.50'],
		['48500000.00', 'AUD', '$48,500,000.00'],
		['1.005', 'AUD', '$1.01'],
		['-0.001', 'AUD', '$0.00'],
		['-12.5', 'AUD', '-$12.50'],
		['1234.5', 'JPY', 'JPY\u00a01,235'],
		['1234.5', 'USD', 'USD\u00a01,234.50'],
		['1234.5', 'XYZ', '$1,234.50'],
		['1234.5', null, '$1,234.50'],
		['9007199254740993.01', 'AUD', '$9,007,199,254,740,993.01'],
		['not a number', 'AUD', null]
	])('%s in %s → %s', (text, currency, expected) => {
		expect(formatMoney(text, currency)).toBe(expected);
	});
});

describe('supportedCurrency', () => {
	it.each([
		['usd', 'USD'],
		['NZD', 'NZD'],
		['CHF', 'AUD'],
		[undefined, 'AUD']
	])('%s → %s', (code, expected) => {
		expect(supportedCurrency(code)).toBe(expected);
	});
});

describe('isPositiveDecimal', () => {
	it.each([
		['0.01', true],
		['100', true],
		['0', false],
		['0.00', false],
		['-5', false],
		['', false],
		['abc', false]
	])('%s → %s', (text, expected) => {
		expect(isPositiveDecimal(text)).toBe(expected);
	});
});

describe('normaliseDecimal', () => {
	it.each([
		['1234.50', '1234.50'],
		['.5', '0.5'],
		['12.', '12'],
		['$1,200', '1200'],
		['.', null],
		['', null]
	])('%j → %j', (text, expected) => {
		expect(normaliseDecimal(text)).toBe(expected);
	});
});
