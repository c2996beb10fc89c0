/**
 * The Edit menu: acts on whatever has the focus in the page, as the keyboard would.
 */

export type EditCommand = 'undo' | 'redo' | 'cut' | 'copy' | 'selectAll';

/** The element the menu click took the focus from, so the command acts where the user was. */
let lastFocused: HTMLElement | null = null;

export function rememberFocus(): void {
	const active = document.activeElement;
	lastFocused = active instanceof HTMLElement && active !== document.body ? active : null;
}

function refocus(): void {
	if (lastFocused?.isConnected) lastFocused.focus();
}

export function runEditCommand(command: EditCommand): void {
	refocus();
	document.execCommand(command);
}

/** Reads the clipboard's text and inserts it where the focus is. */
export async function pasteClipboardText(): Promise<void> {
	let text: string;
	try {
		text = await navigator.clipboard.readText();
	} catch (error) {
		console.warn('[shell] clipboard not readable:', error);
		return;
	}
	refocus();
	const target = document.activeElement;
	if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) {
		const start = target.selectionStart ?? target.value.length;
		const end = target.selectionEnd ?? start;
		target.setRangeText(text, start, end, 'end');
		target.dispatchEvent(new Event('input', { bubbles: true }));
		return;
	}
	document.execCommand('insertText', false, text);
}
