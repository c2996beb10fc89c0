import { describe, expect, it } from 'vitest';
import { personCardHref } from './card-links';

describe('links to a person card', () => {
	it.each([
		[{ organisationId: 'o1' }, 'u 1', '/o1/directory?userId=u%201'],
		[{ organisationId: 'o1', projectId: 'p1' }, 'u1', '/o1/p1/directory/people?userId=u1'],
		[{ organisationId: 'o1', projectId: null }, 'u1', '/o1/directory?userId=u1']
	])('%o and %s lead to %s', (place, userId, expected) => {
		expect(personCardHref(place, userId)).toBe(expected);
	});
});
