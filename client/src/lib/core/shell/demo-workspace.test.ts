import { describe, expect, it } from 'vitest';
import { demoDaysLeft } from './demo-workspace';

const now = new Date('2026-03-10T12:00:00Z');

describe('demoDaysLeft', () => {
	it.each([
		['no date', null, 14],
		['unreadable date', 'soon', 14],
		['exactly two days', '2026-03-12T12:00:00Z', 2],
		['a little over one day rounds up', '2026-03-11T12:00:01Z', 2],
		['an hour left', '2026-03-10T13:00:00Z', 1],
		['already expired', '2026-03-01T00:00:00Z', 0]
	])('%s', (_case, expiresAt, days) => {
		expect(demoDaysLeft(expiresAt, now)).toBe(days);
	});
});
