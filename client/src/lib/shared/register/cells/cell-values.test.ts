import { describe, expect, it } from 'vitest';
import { avatarAddress, initialOf } from './cell-values';

describe('person avatars', () => {
	it.each([
		['a stored avatar wins', 'a/b c.png', 'https://x/y.png', '/api/settings/account/profile/avatar/a%2Fb%20c.png'],
		['else the avatar address', '  ', 'https://x/y.png', 'https://x/y.png'],
		['else none', null, '', null]
	])('%s', (_, key, url, expected) => {
		expect(avatarAddress(key, url)).toBe(expected);
	});

	it.each([
		['ada lovelace', 'A'],
		['  émile', 'É'],
		['', ''],
		[null, '']
	])('the initial of %j is %j', (name, initial) => {
		expect(initialOf(name)).toBe(initial);
	});
});
