// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { allowsContextMenu, backgroundTabLink, installPageHandlers } from './page-handlers';

const ORIGIN = 'http://localhost:3000';

function render(html: string): HTMLElement {
	document.body.innerHTML = html;
	return document.body;
}

afterEach(() => {
	document.body.innerHTML = '';
});

describe('allowsContextMenu', () => {
	it.each([
		['<input id="t" type="text">', true],
		['<input id="t">', true],
		['<input id="t" type="email">', true],
		['<input id="t" type="checkbox">', false],
		['<textarea id="t"></textarea>', true],
		['<div contenteditable="true"><p id="t">x</p></div>', true],
		['<div contenteditable="false"><p id="t">x</p></div>', false],
		['<button id="t">Go</button>', false],
		['<p id="t">text</p>', false]
	])('%s -> %s', (html, allowed) => {
		render(html);
		expect(allowsContextMenu(document.getElementById('t'))).toBe(allowed);
	});

	it('is blocked through the installed handler except in fields', () => {
		render('<p id="p">x</p><input id="i">');
		const stop = installPageHandlers(window as unknown as Window, {
			openInBackgroundTab: vi.fn(),
			runShortcut: vi.fn()
		});
		const rightClick = (id: string) => {
			const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
			document.getElementById(id)!.dispatchEvent(event);
			return event.defaultPrevented;
		};
		expect(rightClick('p')).toBe(true);
		expect(rightClick('i')).toBe(false);
		stop();
		expect(rightClick('p')).toBe(false);
	});
});

describe('backgroundTabLink', () => {
	const click = (type: string, init: MouseEventInit, target: Element | null) =>
		Object.assign({ type, button: 0, ctrlKey: false, metaKey: false, ...init }, { target });

	it.each([
		['ctrl click', 'click', { ctrlKey: true }, { url: '/o1/mail?x=1', title: 'Project mail' }],
		['cmd click', 'click', { metaKey: true }, { url: '/o1/mail?x=1', title: 'Project mail' }],
		['middle click', 'auxclick', { button: 1 }, { url: '/o1/mail?x=1', title: 'Project mail' }],
		['plain click', 'click', {}, null],
		['right aux click', 'auxclick', { button: 2 }, null]
	])('%s', (_case, type, init, expected) => {
		render(`<a href="${ORIGIN}/o1/mail?x=1"><span id="s">Project mail</span></a>`);
		expect(backgroundTabLink(click(type, init, document.getElementById('s')), ORIGIN)).toEqual(expected);
	});

	it('leaves links to other origins alone', () => {
		render('<a id="a" href="https://example.com/x">x</a>');
		expect(backgroundTabLink(click('click', { ctrlKey: true }, document.getElementById('a')), ORIGIN)).toBeNull();
	});
});
