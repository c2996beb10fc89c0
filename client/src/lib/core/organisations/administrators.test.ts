import { describe, expect, it } from 'vitest';
import { adminListOf, personName } from './administrators';

describe('personName', () => {
	it.each([
		[{ firstName: 'Ana', lastName: 'Reyes' }, 'Ana Reyes'],
		[{ firstName: 'Ana', lastName: ' ' }, 'Ana'],
		[{ lastName: 'Reyes' }, 'Reyes'],
		[{ name: 'A. Reyes' }, 'A. Reyes'],
		[{ email: 'ana@example.com' }, 'ana@example.com'],
		[{}, 'Unknown User']
	])('%j → %s', (person, expected) => {
		expect(personName(person)).toBe(expected);
	});
});

describe('adminListOf', () => {
	it('offers only members who are not administrators yet', () => {
		const list = adminListOf({
			ok: true,
			status: 200,
			answer: {
				success: true,
				admins: [{ id: 'a1', userId: 'u1' }],
				members: [{ userId: 'u1' }, { userId: 'u2' }]
			}
		});
		expect(list).toEqual({ admins: [{ id: 'a1', userId: 'u1' }], candidates: [{ userId: 'u2' }] });
	});
});
