/**
 * Links meant for a new window (`target="_blank"`) to web pages, mail or phone numbers open with
 * the user's default application instead of inside the desktop window.
 */
import { invoke } from './native';

const EXTERNAL_SCHEMES = ['http://', 'https://', 'mailto:', 'tel:'] as const;

/**
 * The address to hand to the system for a click on `target`, or null when the page should handle
 * the click itself. Only the nearest enclosing link is looked at.
 */
export function externalLinkAddress(target: EventTarget | null): string | null {
	if (!target || !(target as Partial<Element>).closest) return null;
	const link = (target as Element).closest('a');
	if (!link || link.target !== '_blank') return null;
	const address = link.href;
	return EXTERNAL_SCHEMES.some((scheme) => address.startsWith(scheme)) ? address : null;
}

function openWithSystem(event: MouseEvent): void {
	const address = externalLinkAddress(event.target);
	if (!address) return;
	event.preventDefault();
	invoke('shell.open', { path: address }).catch((error: unknown) =>
		console.warn('[click-rule.ts] could not open link:', error)
	);
}

const installedOn = new WeakSet<Document>();

/** Installs the rule on `doc` once; later calls do nothing. */
export function installExternalLinkRule(doc: Document): void {
	if (installedOn.has(doc)) return;
	installedOn.add(doc);
	// Capture phase, so a component that stops propagation cannot make the link open in-window.
	doc.addEventListener('click', openWithSystem, true);
}
