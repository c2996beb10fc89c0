/**
 * Page-wide behaviour of the desktop window: links opened into background tabs, keyboard
 * shortcuts, and no browser context menu outside text fields (the window is an application, not a
 * web page; inside fields the menu still offers copy and paste).
 */
import { shortcutFor, type ShortcutAction } from './shortcuts';

const TEXT_INPUT_TYPES = new Set([
	'text',
	'search',
	'email',
	'url',
	'tel',
	'password',
	'number',
	'date',
	'datetime-local',
	'month',
	'time',
	'week'
]);

function asElement(target: EventTarget | null): Element | null {
	const node = target as Partial<Node> | null;
	if (!node || typeof node.nodeType !== 'number') return null;
	if (node.nodeType === 1) return target as Element;
	return (node.parentElement as Element | null | undefined) ?? null;
}

/** Whether a right click on `target` may open the context menu: only in text fields and editable content. */
export function allowsContextMenu(target: EventTarget | null): boolean {
	const element = asElement(target);
	if (!element) return false;
	if (element.closest('textarea')) return true;
	const input = element.closest('input');
	if (input) return TEXT_INPUT_TYPES.has((input.getAttribute('type') ?? 'text').toLowerCase());
	return (element as Partial<HTMLElement>).isContentEditable === true;
}

export interface BackgroundTabLink {
	/** Path, query and fragment inside the interface. */
	url: string;
	title: string;
}

/**
 * The link a Ctrl/Cmd click or middle click opens in a background tab, or null when the click is
 * not such a click or the link leaves the interface's own origin.
 */
export function backgroundTabLink(
	event: Pick<MouseEvent, 'button' | 'ctrlKey' | 'metaKey' | 'target'> & { type: string },
	origin: string
): BackgroundTabLink | null {
	const modifiedPrimary = event.type === 'click' && event.button === 0 && (event.ctrlKey || event.metaKey);
	const middle = event.type === 'auxclick' && event.button === 1;
	if (!modifiedPrimary && !middle) return null;
	const link = asElement(event.target)?.closest('a[href]') as HTMLAnchorElement | null | undefined;
	if (!link) return null;
	let url: URL;
	try {
		url = new URL(link.href, origin);
	} catch {
		return null;
	}
	if (url.origin !== origin) return null;
	return { url: url.pathname + url.search + url.hash, title: link.textContent?.trim() ?? '' };
}

export interface PageHandlers {
	openInBackgroundTab(link: BackgroundTabLink): void;
	runShortcut(action: ShortcutAction): void;
}

export function installPageHandlers(win: Window, handlers: PageHandlers): () => void {
	const doc = win.document;
	const onLinkClick = (event: MouseEvent) => {
		const link = backgroundTabLink(event, win.location.origin);
		if (!link) return;
		event.preventDefault();
		event.stopPropagation();
		handlers.openInBackgroundTab(link);
	};
	const onKeyDown = (event: KeyboardEvent) => {
		const action = shortcutFor(event);
		if (!action) return;
		event.preventDefault();
		handlers.runShortcut(action);
	};
	const onContextMenu = (event: MouseEvent) => {
		if (!allowsContextMenu(event.target)) event.preventDefault();
	};
	// Capture phase: the router's own link handling must not see these clicks first.
	doc.addEventListener('click', onLinkClick, true);
	doc.addEventListener('auxclick', onLinkClick, true);
	doc.addEventListener('keydown', onKeyDown);
	doc.addEventListener('contextmenu', onContextMenu);
	return () => {
		doc.removeEventListener('click', onLinkClick, true);
		doc.removeEventListener('auxclick', onLinkClick, true);
		doc.removeEventListener('keydown', onKeyDown);
		doc.removeEventListener('contextmenu', onContextMenu);
	};
}
