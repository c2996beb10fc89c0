import { describe, expect, it } from 'vitest';
import { nativeCallbackLink } from './native-callback';
import { callbackQuery } from './oauth-callback';

describe('nativeCallbackLink', () => {
	it.each([
		['desktop', 'token=abc&returnTo=%2Forg-1%2Fdashboard&platform=desktop', 'mavoli://oauth-callback?token=abc&returnTo=%2Forg-1%2Fdashboard', '/org-1/dashboard'],
		['mobile', 'token=abc&returnTo=%2Fdashboard&platform=ios', 'mavoli-mobile://oauth-callback?token=abc&returnTo=%2Fdashboard', '/dashboard'],
		['no platform', 'token=abc', 'mavoli-mobile://oauth-callback?token=abc&returnTo=%2F', '/'],
		['two leading slashes', 'token=abc&returnTo=%2F%2Fevil.com&platform=desktop', 'mavoli://oauth-callback?token=abc&returnTo=%2F', '/'],
		['a script scheme', 'token=abc&returnTo=%2Fjavascript%3Aalert(1)&platform=desktop', 'mavoli://oauth-callback?token=abc&returnTo=%2F', '/']
	])('builds the %s link', (_case, query, link, returnTo) => {
		expect(nativeCallbackLink(new URLSearchParams(query))).toEqual({ link, returnTo });
	});

	it('hands the program the token and path it was given, whatever they contain', () => {
		const token = 'a+b/c=d&e';
		const returnTo = '/org 1/p?tab=a&b=c';
		const { link } = nativeCallbackLink(new URLSearchParams({ token, returnTo, platform: 'desktop' }));
		const received = callbackQuery(link);
		expect(received.get('token')).toBe(token);
		expect(received.get('returnTo')).toBe(returnTo);
	});
});
