import { describe, expect, it } from 'vitest';
import { nextRevision } from './revision-code';

describe('nextRevision', () => {
	it.each([
		// digits
		['3', '4'],
		['9', '10'],
		['99', '100'],
		['09', '10'],
		['007', '008'],
		['12345678901234567890', '12345678901234567891'],
		// capital letters
		['A', 'B'],
		['C', 'D'],
		['Z', 'AA'],
		['AB', 'AC'],
		['AZ', 'BA'],
		['ZZ', 'AAA'],
		// digits and one letter
		['1A', '1B'],
		['1Z', '2A'],
		['2Z', '3A'],
		['9Z', '10A'],
		// digits and several letters: the letters count on, the number stays
		['1AB', '1AC'],
		['1AZ', '1BA'],
		['1ZZ', '1AAA'],
		// anything else
		['P02', 'P02A'],
		['P01', 'P01A'],
		['b', 'bA'],
		['1a', '1aA'],
		['A1', 'A1A'],
		['Rev-1', 'Rev-1A'],
		['', 'A'],
		// surrounding spaces
		[' 3 ', '4']
	])('%j gives %j', (code, next) => {
		expect(nextRevision(code)).toBe(next);
	});
});
