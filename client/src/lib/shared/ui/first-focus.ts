/**
 * Where a dialog puts the focus when it opens: an element marked `data-autofocus`, else the first
 * field the user can type in or choose from, else the first action. Never the Close button, so
 * the keyboard starts where the work is.
 */
const MARKED = '[data-autofocus]';
const FIELDS =
	'input:not([type="hidden"]):not(:disabled):not([readonly]), textarea:not(:disabled), select:not(:disabled), ' +
	'[role="combobox"]:not([aria-disabled="true"]), [role="radio"][aria-checked="true"]';
const ACTIONS = 'button:not(:disabled):not([data-dialog-close]), a[href]';

function visible(element: Element): boolean {
	return !(element instanceof HTMLElement) || !element.closest('[hidden], [inert]');
}

export function firstFocusTarget(container: ParentNode): HTMLElement | null {
	for (const selector of [MARKED, FIELDS, ACTIONS]) {
		const found = Array.from(container.querySelectorAll<HTMLElement>(selector)).find(visible);
		if (found) return found;
	}
	return null;
}
