/**
 * Keyboard shortcuts of the desktop window. Ctrl and Cmd count the same, so the same habits work
 * for people coming from either system.
 */

export type ShortcutAction =
	| 'new-tab'
	| 'close-tab'
	| 'new-window'
	| 'quit'
	| 'settings'
	| 'reload'
	| 'zoom-in'
	| 'zoom-out'
	| 'zoom-reset'
	| 'fullscreen';

export type KeyPress = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

const WITH_COMMAND_KEY: Readonly<Record<string, ShortcutAction>> = {
	t: 'new-tab',
	w: 'close-tab',
	n: 'new-window',
	q: 'quit',
	',': 'settings',
	r: 'reload',
	'=': 'zoom-in',
	'+': 'zoom-in',
	'-': 'zoom-out',
	'0': 'zoom-reset'
};

export function shortcutFor(press: KeyPress): ShortcutAction | null {
	if (press.key === 'F11' && !press.ctrlKey && !press.metaKey && !press.altKey) return 'fullscreen';
	if (!(press.ctrlKey || press.metaKey) || press.altKey) return null;
	return WITH_COMMAND_KEY[press.key.toLowerCase()] ?? null;
}

/** Ctrl+K or Cmd+K: the global search, on every setting. */
export function isSearchShortcut(press: KeyPress): boolean {
	return (press.ctrlKey || press.metaKey) && !press.altKey && press.key.toLowerCase() === 'k';
}

/** Accelerator labels shown in the title bar menus. */
export const ACCELERATORS = {
	newWindow: 'Ctrl+N',
	settings: 'Ctrl+,',
	quit: 'Ctrl+Q',
	undo: 'Ctrl+Z',
	redo: 'Ctrl+Shift+Z',
	cut: 'Ctrl+X',
	copy: 'Ctrl+C',
	paste: 'Ctrl+V',
	selectAll: 'Ctrl+A',
	reload: 'Ctrl+R',
	zoomIn: 'Ctrl+=',
	zoomOut: 'Ctrl+-',
	resetZoom: 'Ctrl+0',
	fullscreen: 'F11',
	search: 'Ctrl+K'
} as const;
