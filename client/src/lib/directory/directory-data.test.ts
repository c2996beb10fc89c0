import { describe, expect, it } from 'vitest';
import { ORGANISATION_REMOVAL, personName, personPicture, PROJECT_REMOVAL, visiblePeople } from './directory-data';

describe('the directory rules', () => {
	it.each([
		[{ avatarStorageKey: 'users/u1/a b.png', avatarUrl: '/storage/users/u1/a b.png' }, '/api/settings/account/profile/avatar/users%2Fu1%2Fa%20b.png'],
		[{ avatarStorageKey: null, avatarUrl: 'https://images.example/p.png' }, 'https://images.example/p.png'],
		[{ avatarStorageKey: '', avatarUrl: '' }, null]
	])('a person picture of %o is %s', (person, expected) => {
		expect(personPicture(person)).toBe(expected);
	});

	it.each([
		[{ firstName: 'Emma', lastName: 'Clarke', email: 'e@x' }, 'Emma Clarke'],
		[{ firstName: 'Emma', lastName: null, email: 'e@x' }, 'Emma'],
		[{ firstName: ' ', lastName: null, email: 'e@x' }, 'e@x']
	])('names %o as %s', (person, expected) => {
		expect(personName(person)).toBe(expected);
	});

	it('hides inducted workers until asked to show them', () => {
		const people = [
			{ id: 'a', inductionStatus: 'inducted' },
			{ id: 'b', inductionStatus: 'awaiting_induction' },
			{ id: 'c', inductionStatus: null }
		];
		expect(visiblePeople(people, false).map((person) => person.id)).toEqual(['b', 'c']);
		expect(visiblePeople(people, true).map((person) => person.id)).toEqual(['a', 'b', 'c']);
	});

	it.each([
		[ORGANISATION_REMOVAL, 'm 1', '/api/directory/organisations/o%2F1/users/m%201'],
		[PROJECT_REMOVAL, 'm2', '/api/directory/p1/users/m2']
	])('removes by the membership id, not the person\'s own organisation (%#)', (definition, id, expected) => {
		const record = { id, organisationId: 'the-persons-own-organisation' };
		expect(definition.path(record, { organisationId: 'o/1', projectId: 'p1' })).toBe(expected);
	});
});
