import { describe, expect, it } from 'vitest';
import {
	businessNumberError,
	mailPrefixError,
	officeNameError,
	organisationNameError,
	projectNameError
} from './form-rules';

describe('organisationNameError', () => {
	it.each([
		['Harbourside Constructions', null],
		['AB', null],
		['A', 'Organisation name must be at least 2 characters.'],
		['  A  ', 'Organisation name must be at least 2 characters.'],
		['', 'Organisation name must be at least 2 characters.'],
		['x'.repeat(49), null],
		['x'.repeat(50), 'Organisation name must be less than 50 characters.']
	])('%j → %s', (name, expected) => {
		expect(organisationNameError(name)).toBe(expected);
	});
});

describe('businessNumberError', () => {
	it.each([
		['51 824 753 556', null],
		['1'.repeat(49), null],
		['1'.repeat(50), 'Business number must be less than 50 characters.'],
		// Separators do not count: they are removed before storing.
		[`${'1'.repeat(49)} - .`, null]
	])('%j → %s', (text, expected) => {
		expect(businessNumberError(text)).toBe(expected);
	});
});

describe('project name', () => {
	it.each([
		['Tower', 49, null],
		['', 49, 'Project name is required.'],
		['   ', 49, 'Project name is required.'],
		[' T ', 49, 'Project name must be at least 2 characters.'],
		['x'.repeat(49), 49, null],
		['x'.repeat(50), 49, 'Project name must be less than 50 characters.'],
		['x'.repeat(99), 99, null],
		['x'.repeat(100), 99, 'Project name must be less than 100 characters.']
	] as const)('%j with at most %i → %s', (name, max, expected) => {
		expect(projectNameError(name, max)).toBe(expected);
	});
});

describe('mail prefix and office name', () => {
	it.each([
		['HBC', null],
		['ABCDEFGH', null],
		['ABCDEFGHI', 'Mail prefix can be a maximum 8 characters.'],
		['  HBC  ', null],
		['', null]
	])('mail prefix %j → %s', (prefix, expected) => {
		expect(mailPrefixError(prefix)).toBe(expected);
	});

	it.each([
		['Main Office', null],
		['HQ', null],
		[' H ', 'Office name must be at least 2 characters.']
	])('office name %j → %s', (name, expected) => {
		expect(officeNameError(name)).toBe(expected);
	});
});
