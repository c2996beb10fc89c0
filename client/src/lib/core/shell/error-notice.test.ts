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
		[500, '/o1/p1/permits', true, false, '/auth'],
		[500, '/auth/native-callback', true, false, null],
		[500, '/o1/p1/permits', false, false, null],
		[404, '/o1/p1/permits', true, false, null],
		// The sign-in page would forward a signed-in user back to the failing page.
		[500, '/o1/p1/permits', true, true, null]
	])('%i on %s (native %s, signed in %s) -> %s', (status, path, native, signedIn, target) => {
		expect(nativeErrorRedirect(status, path, native, signedIn)).toBe(target);
	});
});
