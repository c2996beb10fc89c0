import { describe, expect, it } from 'vitest';
import { isSignInSection, signedInForward } from './signed-in-forward';

describe('signedInForward', () => {
	it.each([
		['/auth', '', '/dashboard'],
		['/auth/', '?mode=signup', '/dashboard'],
		['/auth', '?returnTo=%2Fo1%2Fp1%2Fpermits%3Fstatus%3Dopen', '/o1/p1/permits?status=open'],
		['/auth', '?returnTo=%2F', '/dashboard'],
		['/auth', '?demo', '/demo'],
		// Return paths that lead back into sign-in or out of the interface go home instead.
		['/auth', '?returnTo=%2Fauth%3FreturnTo%3D%252Fx', '/dashboard'],
		['/auth', '?returnTo=%2Fauth%2Fsignout', '/dashboard'],
		['/auth', '?returnTo=%2F%2Fevil.example', '/dashboard'],
		// Only the sign-in page itself forwards; its helper pages and look-alikes do not.
		['/auth/verify-email', '?email=a%40b.c', null],
		['/auth/native-callback', '?token=t', null],
		['/authors', '', null],
		['/dashboard', '', null]
	])('%s%s -> %s', (pathname, search, target) => {
		expect(signedInForward({ pathname, search })).toBe(target);
	});
});

describe('isSignInSection', () => {
	it.each([
		['/auth', true],
		['/auth?returnTo=%2F', true],
		['/auth/signout', true],
		['/authors/list', false],
		['/o1/auth', false]
	])('%s -> %s', (url, expected) => {
		expect(isSignInSection(url)).toBe(expected);
	});
});
