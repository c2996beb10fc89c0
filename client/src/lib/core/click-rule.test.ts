// @vitest-environment happy-dom
// @vitest-environment-options { "url": "app://localhost/index.html" }
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installExternalLinkRule } from './click-rule';

describe('external link rule', () => {
	const invoke = vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => null);

	beforeEach(() => {
		// Relative links resolve against the host's own origin, as in the desktop window.
		expect(document.location.href).toBe('app://localhost/index.html');
		window.__MAVOLI__ = { platform: 'desktop', serviceUrl: 'https://svc.test', invoke };
		installExternalLinkRule(document);
		invoke.mockClear();
	});

	afterEach(() => {
		delete window.__MAVOLI__;
		document.body.replaceChildren();
	});

	/** Clicks `target`; returns whether the rule cancelled the page's own handling of the click. */
	function clickOn(target: Element): boolean {
		let cancelledByRule = false;
		// Runs right after the rule (which listens on the document in the capture phase) and
		// stops the test DOM from actually following the link.
		const afterRule = (event: Event) => {
			cancelledByRule = event.defaultPrevented;
			event.preventDefault();
		};
		document.documentElement.addEventListener('click', afterRule, true);
		target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
		document.documentElement.removeEventListener('click', afterRule, true);
		return cancelledByRule;
	}

	/** Clicks the element marked `data-click` inside `html`. */
	function click(html: string): boolean {
		document.body.innerHTML = html;
		return clickOn(document.querySelector('[data-click]')!);
	}

	it.each([
		['https page', '<a data-click href="https://example.com/a" target="_blank">x</a>', 'https://example.com/a'],
		['http page', '<a data-click href="http://example.com/" target="_blank">x</a>', 'http://example.com/'],
		['mail address', '<a data-click href="mailto:help@example.com" target="_blank">x</a>', 'mailto:help@example.com'],
		['phone number', '<a data-click href="tel:+61400000000" target="_blank">x</a>', 'tel:+61400000000'],
		['click on an icon inside the link', '<a href="https://example.com/" target="_blank"><span><b data-click>i</b></span></a>', 'https://example.com/']
	])('opens a %s with the system', (_case, html, address) => {
		expect(click(html)).toBe(true);
		expect(invoke).toHaveBeenCalledWith('shell.open', { path: address });
	});

	it.each([
		['a link without target _blank', '<a data-click href="https://example.com/">x</a>'],
		['a link with another target', '<a data-click href="https://example.com/" target="_self">x</a>'],
		['another scheme', '<a data-click href="ftp://example.com/f" target="_blank">x</a>'],
		['an in-app path', '<a data-click href="/dashboard" target="_blank">x</a>'],
		['a click outside any link', '<div><span data-click>x</span></div>']
	])('leaves %s to the page', (_case, html) => {
		expect(click(html)).toBe(false);
		expect(invoke).not.toHaveBeenCalled();
	});

	it('looks only at the nearest enclosing link', () => {
		const outer = document.createElement('a');
		outer.href = 'https://example.com/outer';
		outer.target = '_blank';
		const inner = document.createElement('a');
		inner.href = '/inside';
		inner.setAttribute('data-click', '');
		outer.append(inner);
		document.body.replaceChildren(outer);

		expect(clickOn(inner)).toBe(false);
		expect(invoke).not.toHaveBeenCalled();
	});
});
