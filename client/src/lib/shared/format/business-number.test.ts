import { describe, expect, it } from 'vitest';
import { cleanBusinessNumber, formatBusinessNumber } from './business-number';

describe('business numbers', () => {
	it.each([
		['51 824 753 556', '51824753556'],
		['51-824-753-556', '51824753556'],
		['51.824.753.556', '51824753556'],
		[' 51 824-753.556 ', '51824753556'],
		['51\u2013824\t753', '51824753'],
		['ABN51824753556', 'ABN51824753556'],
		['', ''],
		[null, '']
	])('stores %j as %j', (typed, stored) => {
		expect(cleanBusinessNumber(typed)).toBe(stored);
	});

	it.each([
		['12345678901', '12 345 678 901'],
		['12 345-678.901', '12 345 678 901'],
		['123456789', '123 456 789'],
		['1234567', '1234567'],
		['123456789012', '123456789012'],
		[' NZBN 9429041 ', 'NZBN 9429041'],
		['12A45678901', '12A45678901'],
		['', ''],
		[null, '']
	])('shows %j as %j', (stored, shown) => {
		expect(formatBusinessNumber(stored)).toBe(shown);
	});
});
