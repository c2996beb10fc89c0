// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetSanitiser, sanitiseHtml } from './safe-html';

afterEach(() => resetSanitiser());

/**
 * The test DOM (happy-dom) walks trees differently from a browser engine, and the sanitiser
 * misses a script there; the start-up probe must catch that and show the markup as text. (The
 * sanitising rules themselves run in the real engine.)
 */
describe('sanitiseHtml where the engine cannot sanitise', () => {
	it.each([
		['a script', '<p>Hi</p><script>alert(1)</script>', '&#60;p&#62;Hi&#60;/p&#62;&#60;script&#62;alert(1)&#60;/script&#62;'],
		['a handler in quotes', `<img src=x onerror="alert('1')">`, '&#60;img src=x onerror=&#34;alert(&#39;1&#39;)&#34;&#62;'],
		['plain text', 'Fish & chips', 'Fish &#38; chips']
	])('shows %s as text', (_case, markup, expected) => {
		const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
		expect(sanitiseHtml(markup)).toBe(expected);
		expect(warn).toHaveBeenCalledWith('[SafeHtml] this engine cannot sanitise markup; it is shown as text');
	});

	it.each([null, undefined, ''])('gives nothing for %j', (markup) => {
		expect(sanitiseHtml(markup)).toBe('');
	});
});
