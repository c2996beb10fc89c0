import { describe, expect, it } from 'vitest';
import { contextBase, detectContext, publicRouteIds, type RouteIds } from './context';

const project: RouteIds = { organisationId: 'o1', projectId: 'p1' };
const organisation: RouteIds = { organisationId: 'o1' };

describe('detectContext', () => {
	it.each([
		['/admin/billing', {}, 'admin'],
		['/settings/account/profile', {}, 'settings'],
		['/profile', {}, 'profile'],
		['/dashboard', {}, 'root'],
		['/reports/42', {}, 'root'],
		['/o1/p1/permits', project, 'project'],
		['/o1/dashboard', organisation, 'organisation'],
		['/auth', {}, 'root'],
		['/o1-p/p1/permits', {}, 'public-project'],
		['/o1-p/p1', {}, 'public-project'],
		['/o1-p', {}, 'public-organisation'],
		['/o1-p/', {}, 'public-organisation'],
		// A section word is a whole segment, not the start of an id.
		['/administrators-guide', organisation, 'organisation']
	] as const)('%s is %s', (path, ids, expected) => {
		expect(detectContext(path, ids)).toBe(expected);
	});
});

describe('publicRouteIds', () => {
	it.each([
		['/o1-p/p1/sds', { organisationId: 'o1', projectId: 'p1' }],
		['/o1-p', { organisationId: 'o1' }],
		['/o1/p1', null],
		['/-p', null]
	])('%s', (path, expected) => {
		expect(publicRouteIds(path)).toEqual(expected);
	});
});

describe('contextBase', () => {
	it.each([
		['project', project, '/o1/p1'],
		['organisation', organisation, '/o1'],
		['settings', organisation, ''],
		['root', {}, '']
	] as const)('%s', (context, ids, base) => {
		expect(contextBase(context, ids)).toBe(base);
	});
});
