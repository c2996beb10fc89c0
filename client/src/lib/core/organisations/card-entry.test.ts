import { describe, expect, it } from 'vitest';
import { cardErrors, formatCardNumber, formatExpiry, parseExpiry, passesLuhn, paymentMethodRequest } from './card-entry';

describe('card number', () => {
	it.each([
		['4242424242424242', true],
		['4242 4242 4242 4241', false],
		['5555555555554444', true],
		['378282246310005', true],
		['1234', false],
		['', false]
	])('Luhn %j → %s', (number, expected) => {
		expect(passesLuhn(number.replace(/\s/g, ''))).toBe(expected);
	});

	it.each([
		['4242424242424242', '4242 4242 4242 4242'],
		['4242-4242 42', '4242 4242 42']
	])('formats %j', (typed, shown) => {
		expect(formatCardNumber(typed)).toBe(shown);
	});
});

describe('expiry', () => {
	it.each([
		['1', '1'],
		['12', '12'],
		['1228', '12/28'],
		['12/2', '12/2']
	])('formats %j → %j', (typed, shown) => {
		expect(formatExpiry(typed)).toBe(shown);
	});

	it.each([
		['12/28', { month: 12, year: 2028 }],
		['13/28', null],
		['00/28', null],
		['1228', null]
	])('parses %j', (text, expected) => {
		expect(parseExpiry(text)).toEqual(expected);
	});
});

describe('cardErrors', () => {
	const today = new Date(2026, 2, 15); // 15 March 2026, local time
	const good = { name: 'Ana Reyes', number: '4242 4242 4242 4242', expiry: '03/26', cvc: '123' };

	it('accepts a card that expires at the end of this month', () => {
		expect(cardErrors(good, today)).toEqual({});
	});

	it('names every problem of a bad card', () => {
		expect(cardErrors({ name: ' ', number: '4242 4242 4242 4241', expiry: '02/26', cvc: '12' }, today)).toEqual({
			name: 'Cardholder name is required.',
			number: 'Enter a valid card number.',
			expiry: 'This card has expired.',
			cvc: 'Enter the 3 or 4 digit security code.'
		});
	});

	it('sends brand, last four and expiry only', () => {
		const body = paymentMethodRequest(good);
		expect(body).toEqual({ cardholderName: 'Ana Reyes', brand: 'visa', last4: '4242', expMonth: 3, expYear: 2026 });
		expect(JSON.stringify(body)).not.toContain('4242424242424242');
		expect(JSON.stringify(body)).not.toContain('123');
	});
});
