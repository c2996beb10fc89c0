/**
 * Rules of the rich-text editor: which links and image addresses it keeps, and how a typed link is
 * completed.
 */

const LINK_SCHEMES = /^(?:https?:\/\/|mailto:|tel:)/i;

/** Links go only to http, https, mailto and tel; anything else (javascript:, data:, file:) is refused. */
export function isAllowedLink(url: string | null | undefined): boolean {
	const text = (url ?? '').trim();
	if (!LINK_SCHEMES.test(text)) return false;
	// Control characters and spaces inside a scheme are how "java\tscript:" slips through elsewhere.
	return ![...text].some((character) => character.charCodeAt(0) < 33 || character.charCodeAt(0) === 127 || /\s/.test(character));
}

/**
 * What the link prompt's text becomes: a bare address gains "https://", an e-mail "mailto:";
 * null when the result is still not allowed.
 */
export function completeLink(typed: string): string | null {
	const text = typed.trim();
	if (text === '') return null;
	if (isAllowedLink(text)) return text;
	if (/^[^\s@/:]+@[^\s@/:]+\.[^\s@/:]+$/.test(text)) return `mailto:${text}`;
	if (/^[a-z][a-z0-9+.-]*:/i.test(text) && !/^[^:]+:\d/.test(text)) return null;
	const completed = `https://${text}`;
	return isAllowedLink(completed) ? completed : null;
}

/** Images in a message come only from the service's own files or from https. */
export function isAllowedImage(src: string | null | undefined): boolean {
	const text = (src ?? '').trim();
	return /^\/api\/files\/[^\s]*$/.test(text) || /^https:\/\/[^\s]+$/i.test(text);
}
