/**
 * Markup from outside the interface (rich-text fields, service-written notes, release notes) is
 * cleaned before it reaches the page: no scripts, handlers, frames, forms or styles, and links and
 * images only to http, https, mailto and tel (or a path of the interface itself). Links that
 * leave the page never hand it to the page they open.
 */
import DOMPurify, { type Config } from 'dompurify';

// A scheme other than the four allowed is refused; text without a scheme (a relative path, an
// anchor) is kept.
const ALLOWED_LINK = /^(?:(?:https?|mailto|tel):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

const CONFIG: Config = {
	ALLOWED_URI_REGEXP: ALLOWED_LINK,
	FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed'],
	FORBID_ATTR: ['style'],
	ALLOW_DATA_ATTR: false,
	// The hidden paragraphs that bound a mail signature keep their marker.
	ADD_ATTR: ['data-mail-signature']
};

type Purifier = ReturnType<typeof DOMPurify>;

let purifier: Purifier | null | undefined;

// Sanitising relies on the engine's own HTML parser and tree walker; where they do not behave
// (a partial DOM such as a test double), the probe fails and markup is shown as text instead.
const PROBE = '<p>a</p><script>b</script><a href="javascript:c">d</a>';
const PROBE_CLEAN = '<p>a</p><a>d</a>';

function instance(): Purifier | null {
	if (purifier !== undefined) return purifier;
	const candidate = typeof window === 'undefined' ? null : DOMPurify(window);
	if (!candidate?.isSupported || candidate.sanitize(PROBE, CONFIG) !== PROBE_CLEAN) {
		console.warn('[SafeHtml] this engine cannot sanitise markup; it is shown as text');
		purifier = null;
		return null;
	}
	purifier = candidate;
	candidate.addHook('afterSanitizeAttributes', (node) => {
		if (node.tagName === 'A' && node.hasAttribute('href')) {
			node.setAttribute('rel', 'noopener noreferrer');
			if (/^https?:/i.test(node.getAttribute('href') ?? '')) node.setAttribute('target', '_blank');
		}
	});
	return candidate;
}

function escapeText(text: string): string {
	return text.replace(/[&<>"']/g, (character) => `&#${character.charCodeAt(0)};`);
}

/** The markup with everything unsafe removed; plain text comes back as it was. */
export function sanitiseHtml(markup: string | null | undefined): string {
	if (!markup) return '';
	const sanitiser = instance();
	if (!sanitiser) return escapeText(markup);
	return sanitiser.sanitize(markup, { ...CONFIG, RETURN_TRUSTED_TYPE: false }) as string;
}

/** For tests: forget the probe's verdict. */
export function resetSanitiser(): void {
	purifier = undefined;
}
