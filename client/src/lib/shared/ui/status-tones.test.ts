import { describe, expect, it } from 'vitest';
import { APPLICATION_TONES, toneOf } from './status-tones';

describe('toneOf', () => {
	it.each([
		['pending', 'warning'],
		['Approved', 'success'],
		[' rejected ', 'danger'],
		['revoked', 'neutral'],
		['something new', 'neutral'],
		[null, 'neutral'],
		// A name inherited from Object is not a status.
		['constructor', 'neutral']
	])('%j is %s', (status, tone) => {
		expect(toneOf(APPLICATION_TONES, status)).toBe(tone);
	});
});
