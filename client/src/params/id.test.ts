import { describe, expect, it } from 'vitest';
import { match } from './id';

describe('id param matcher', () => {
	it.each([
		['0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01', true],
		['0B6D2F4E-8A31-4C57-9E12-5F3A7C1D9E01', true],
		['42', true],
		['123456789012345678', true],
		['dashboard', false],
		['settings', false],
		['add-org', false],
		['auth', false],
		['favicon.ico', false],
		['0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01-p', false],
		['0b6d2f4e8a314c579e125f3a7c1d9e01', false],
		['0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e0g', false],
		['-1', false],
		['1.5', false],
		['', false]
	])('%j → %s', (param, expected) => {
		expect(match(param)).toBe(expected);
	});
});
