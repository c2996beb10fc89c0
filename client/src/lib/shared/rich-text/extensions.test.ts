// @vitest-environment happy-dom
import { generateHTML, generateJSON } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { editorExtensions } from './extensions';

/** What the editor keeps of markup handed to it: parsed into its schema and written out again. */
function roundTrip(html: string): string {
	const extensions = editorExtensions();
	return generateHTML(generateJSON(html, extensions), extensions);
}

describe('the editor schema keeps only its own markup', () => {
	it.each([
		['a script', '<p>a</p><script>window.x = 1</script>', '<p>a</p>'],
		['an event handler', '<p onclick="window.x = 1">a</p>', '<p>a</p>'],
		['a javascript: link', '<p><a href="javascript:window.x=1">a</a></p>', '<p>a</p>'],
		['a mixed-case javascript: link', '<p><a href="JaVaScRiPt:window.x=1">a</a></p>', '<p>a</p>'],
		['a link to a native scheme', '<p><a href="mavoli://run">a</a></p>', '<p>a</p>'],
		['an SVG with a handler', '<p>a</p><svg onload="window.x = 1"><circle r="1"/></svg>', '<p>a</p>'],
		['an image with a handler and a bad source', '<p><img src="x" onerror="window.x = 1">a</p>', '<p>a</p>'],
		['a data: image', '<p><img src="data:image/svg+xml,<svg onload=alert(1)>">a</p>', '<p>a</p>']
	])('drops %s', (_case, html, expected) => {
		expect(roundTrip(html)).toBe(expected);
	});

	it.each([
		['a web link', '<p><a href="https://example.com/x">a</a></p>', 'href="https://example.com/x"'],
		['a mail link', '<p><a href="mailto:ana@site.test">a</a></p>', 'href="mailto:ana@site.test"'],
		['an image of the service', '<p><img src="/api/files/mail-attachments/k.png" alt="k"></p>', 'src="/api/files/mail-attachments/k.png"'],
		['a signature marker', '<p data-mail-signature="abc123" hidden></p>', 'data-mail-signature="abc123"'],
		['lists', '<ul><li><p>one</p></li></ul><ol><li><p>two</p></li></ol>', '<ol>']
	])('keeps %s', (_case, html, kept) => {
		const out = roundTrip(html);
		expect(out).toContain(kept);
		expect(out).not.toMatch(/\son[a-z]+=|javascript:/i);
	});
});
