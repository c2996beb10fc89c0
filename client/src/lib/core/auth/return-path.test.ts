import { describe, expect, it } from 'vitest';
import { cleanReturnPath } from './return-path';

describe('cleanReturnPath', () => {
	it.each([
		['/dashboard', '/dashboard'],
		['/org-1/proj-2/permits?status=open#top', '/org-1/proj-2/permits?status=open#top'],
		['/onboarding?step=organisation', '/onboarding?step=organisation'],
		['/', '/'],
		// Percent-encoded slashes stay part of one path segment on our own origin.
		['/%2F%2Fevil.com', '/%2F%2Fevil.com'],
		['/search?q=javascript:alert(1)', '/search?q=javascript:alert(1)']
	])('keeps the path %j', (input, expected) => {
		expect(cleanReturnPath(input)).toBe(expected);
	});

	it.each([
		['protocol-relative address', '//evil.com'],
		['protocol-relative with a path', '//evil.com/dashboard'],
		['backslash read as a slash', '/\\evil.com'],
		['backslashes only', '\\\\evil.com'],
		['absolute address', 'https://evil.com/'],
		['script scheme', 'javascript:alert(1)'],
		['script scheme after a slash, mixed case', '/JaVaScRiPt:x'],
		['data scheme after a slash', '/data:text/html,<script>1</script>'],
		['vbscript scheme after a slash', '/VBScript:msgbox'],
		['leading spaces', '  /x'],
		['empty text', ''],
		['encoded protocol-relative address', '%2F%2Fevil.com'],
		['encoded script scheme', 'javascript%3Aalert(1)'],
		['a tab the URL parser drops', '/\t/evil.com'],
		['a line break the URL parser drops', '/\n/evil.com'],
		['relative path', 'dashboard']
	])('turns a %s into "/"', (_case, input) => {
		expect(cleanReturnPath(input)).toBe('/');
	});

	it.each([null, undefined])('turns %s into "/"', (input) => {
		expect(cleanReturnPath(input)).toBe('/');
	});
});
