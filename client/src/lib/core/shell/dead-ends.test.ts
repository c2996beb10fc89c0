import { describe, expect, it } from 'vitest';
import { deadEndNotice, refusalNotice, refusalOf } from './dead-ends';

const O = '3f2504e0-4f89-11d3-9a0c-0305e82c3301';

describe('dead ends keep their context', () => {
	it.each([
		[`/${O}/42/permits/create`, null, 'Permits is not available yet', `/${O}/42/dashboard`],
		[`/${O}/42/nothing-here`, '404', 'Page Not Found', `/${O}/42/dashboard`],
		[`/${O}/whiteboard`, null, 'Whiteboard is not available yet', `/${O}/dashboard`],
		['/admin/billing', null, 'Administration is not available yet', '/dashboard'],
		['/no/such/page', '404', 'Page Not Found', '/dashboard']
	])('%s', (url, code, title, back) => {
		const notice = deadEndNotice(url);
		expect([notice.code, notice.title, notice.wayBack.href]).toEqual([code, title, back]);
	});
});

describe('refused organisations and projects', () => {
	it.each([
		[403, 403],
		[404, 404],
		[401, null],
		[500, null],
		[0, null]
	])('status %s is a refusal: %s', (status, expected) => {
		expect(refusalOf(status)).toBe(expected);
	});

	it.each([
		[403, 'organisation', 'Access Denied', '/dashboard'],
		[404, 'organisation', 'Not Found', '/dashboard'],
		[403, 'project', 'Access Denied', `/${O}/dashboard`]
	] as const)('%s of an %s says %s and leads back to %s', (status, scope, title, back) => {
		const notice = refusalNotice(status, scope, { organisationId: O });
		expect([notice.title, notice.wayBack.href]).toEqual([title, back]);
		expect(notice.description).toContain(scope);
	});
});
