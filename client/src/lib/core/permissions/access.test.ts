import { describe, expect, it } from 'vitest';
import { hasPermission, hasTool, navigationMap, type PermissionMap } from './access';

const contractsViewOnly: PermissionMap = { contracts: ['can_view_contracts'], permits: [] };

describe('hasTool', () => {
	it.each([
		['no map', undefined, 'contracts', true],
		['null map', null, 'contracts', true],
		['empty map', {}, 'contracts', false],
		['tool with a permission', contractsViewOnly, 'contracts', true],
		['tool listed with no permissions', contractsViewOnly, 'permits', false],
		['tool absent', contractsViewOnly, 'mail', false],
		['inherited object member', contractsViewOnly, 'constructor', false]
	] as const)('%s', (_case, map, tool, expected) => {
		expect(hasTool(map, tool)).toBe(expected);
	});
});

describe('hasPermission', () => {
	it.each([
		['no map', undefined, 'contracts', 'can_create_contracts', true],
		['empty map', {}, 'contracts', 'can_view_contracts', false],
		['held', contractsViewOnly, 'contracts', 'can_view_contracts', true],
		['not held in a present tool', contractsViewOnly, 'contracts', 'can_create_contracts', false],
		['held key under another tool', contractsViewOnly, 'permits', 'can_view_contracts', false],
		['tool absent', contractsViewOnly, 'mail', 'can_view_mail', false]
	] as const)('%s', (_case, map, tool, permission, expected) => {
		expect(hasPermission(map, tool, permission)).toBe(expected);
	});
});

describe('navigationMap', () => {
	it.each([
		['missing', undefined],
		['null', null],
		['a list', ['contracts']]
	])('a layout map that is %s becomes an empty map that gates everything', (_case, value) => {
		const map = navigationMap(value);
		expect(hasTool(map, 'contracts')).toBe(false);
	});

	it('keeps a real map', () => {
		expect(hasTool(navigationMap(contractsViewOnly), 'contracts')).toBe(true);
	});
});
