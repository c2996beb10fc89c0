import { describe, expect, it } from 'vitest';
import { completeLink, isAllowedImage, isAllowedLink } from './rich-text';

describe('links in the editor', () => {
	it.each([
		['https://example.com/a?b=1', true],
		['http://example.com', true],
		['mailto:ana@site.test', true],
		['tel:+61290000000', true],
		['javascript:alert(1)', false],
		['JavaScript:alert(1)', false],
		['java\tscript:alert(1)', false],
		['data:text/html,<script>alert(1)</script>', false],
		['vbscript:msgbox', false],
		['file:///etc/passwd', false],
		['mavoli://open', false],
		['https://exa mple.com', false],
		['', false]
	])('%j allowed: %s', (url, expected) => {
		expect(isAllowedLink(url)).toBe(expected);
	});

	it.each([
		['example.com/page', 'https://example.com/page'],
		['ana@site.test', 'mailto:ana@site.test'],
		['https://example.com', 'https://example.com'],
		['localhost:8080/x', 'https://localhost:8080/x'],
		['javascript:alert(1)', null],
		['data:text/html,x', null],
		['   ', null]
	])('completes %j as %j', (typed, expected) => {
		expect(completeLink(typed)).toBe(expected);
	});
});

describe('images in the editor', () => {
	it.each([
		['/api/files/mail-attachments/abc.png', true],
		['https://cdn.example.com/a.png', true],
		['http://cdn.example.com/a.png', false],
		['data:image/svg+xml,<svg onload=alert(1)>', false],
		['javascript:alert(1)', false]
	])('%j allowed: %s', (src, expected) => {
		expect(isAllowedImage(src)).toBe(expected);
	});
});
