import { describe, expect, it } from 'vitest';
import { errorNotice, nativeErrorRedirect } from './error-notice';

describe('errorNotice', () => {
	it.each([
		[404, 'Page Not Found'],
		[403, 'Access Denied'],
		[410, 'Link Expired'],
		[500, 'Server Error'],
		[502, 'Something went wrong'],
		[418, 'Something went wrong']
	])('%i -> %s', (status, title) => {
		expect(errorNotice(status).title).toBe(title);
	});
});

describe('nativeErrorRedirect', () => {
	it.each([
		[500, '/o1/p1/permits', true, '/auth'],
		[500, '/auth/native-callback', true, null],
		[500, '/o1/p1/permits', false, null],
		[404, '/o1/p1/permits', true, null]
	])('%i on %s (native %s) -> %s', (status, path, native, target) => {
		expect(nativeErrorRedirect(status, path, native)).toBe(target);
	});
});
