import { describe, expect, it } from 'vitest';
import { shareFromPercentages, templateShare, type PermissionRow } from './share';

const row = (id: string, grants: Record<string, boolean>): PermissionRow => ({
	id,
	templates: Object.entries(grants).map(([templateId, value]) => ({ templateId, value }))
});

describe('templateShare', () => {
	const rows = [row('a', { t1: true, t2: false }), row('b', { t1: true }), row('c', { t2: true })];

	it.each([
		['two of three rows', rows, 't1', 67],
		['one of three rows', rows, 't2', 33],
		['a template in no row', rows, 't3', 0],
		['no rows at all', [], 't1', 0]
	])('%s', (_case, given, templateId, expected) => {
		expect(templateShare(given, templateId)).toBe(expected);
	});
});

describe('shareFromPercentages', () => {
	it.each([
		['a number', { t1: 42.4 }, 42],
		['a numeric text', { t1: '99.5' }, 100],
		['missing template', { t2: 10 }, 0],
		['not a number', { t1: 'n/a' }, 0],
		['no map', undefined, 0]
	])('%s', (_case, percentages, expected) => {
		expect(shareFromPercentages(percentages, 't1')).toBe(expected);
	});
});
