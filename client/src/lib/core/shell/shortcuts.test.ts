import { describe, expect, it } from 'vitest';
import { isSearchShortcut, shortcutFor, type KeyPress } from './shortcuts';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
	key,
	ctrlKey: false,
	metaKey: false,
	altKey: false,
	shiftKey: false,
	...mods
});

describe('shortcutFor', () => {
	it.each([
		[press('t', { ctrlKey: true }), 'new-tab'],
		[press('W', { ctrlKey: true, shiftKey: true }), 'close-tab'],
		[press('n', { metaKey: true }), 'new-window'],
		[press('q', { ctrlKey: true }), 'quit'],
		[press(',', { ctrlKey: true }), 'settings'],
		[press('r', { ctrlKey: true }), 'reload'],
		[press('=', { ctrlKey: true }), 'zoom-in'],
		[press('+', { ctrlKey: true, shiftKey: true }), 'zoom-in'],
		[press('-', { ctrlKey: true }), 'zoom-out'],
		[press('0', { ctrlKey: true }), 'zoom-reset'],
		[press('F11'), 'fullscreen'],
		[press('t'), null],
		[press('t', { ctrlKey: true, altKey: true }), null],
		[press('k', { ctrlKey: true }), null]
	])('%j -> %s', (given, action) => {
		expect(shortcutFor(given)).toBe(action);
	});
});

describe('isSearchShortcut', () => {
	it.each([
		[press('k', { ctrlKey: true }), true],
		[press('K', { metaKey: true }), true],
		[press('k'), false],
		[press('k', { ctrlKey: true, altKey: true }), false]
	])('%j -> %s', (given, expected) => {
		expect(isSearchShortcut(given)).toBe(expected);
	});
});
