/**
 * The editor's schema: the starter kit with links limited to http, https, mailto and tel; inline
 * images from the service's files; and the hidden marker paragraphs that bound a signature.
 */
import { Extension, Node, mergeAttributes, type Extensions } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { isAllowedImage, isAllowedLink } from './rich-text';

export const SIGNATURE_MARKER_ATTRIBUTE = 'data-mail-signature';

/** Paragraphs carrying a signature marker keep it (and stay hidden) through editing. */
const SignatureMarker = Extension.create({
	name: 'signatureMarker',
	addGlobalAttributes() {
		return [
			{
				types: ['paragraph'],
				attributes: {
					signatureMarker: {
						default: null,
						parseHTML: (element: HTMLElement) => {
							const value = element.getAttribute(SIGNATURE_MARKER_ATTRIBUTE);
							return value && /^[A-Za-z0-9]+$/.test(value) ? value : null;
						},
						renderHTML: (attributes: Record<string, unknown>) =>
							attributes.signatureMarker ? { [SIGNATURE_MARKER_ATTRIBUTE]: attributes.signatureMarker, hidden: '' } : {}
					}
				}
			}
		];
	}
});

/** An image inside the text; sources other than the service's files or https are dropped. */
const InlineImage = Node.create({
	name: 'image',
	inline: true,
	group: 'inline',
	draggable: true,
	addAttributes() {
		return { src: { default: null }, alt: { default: null } };
	},
	parseHTML() {
		return [
			{
				tag: 'img[src]',
				getAttrs: (element) => (isAllowedImage((element as HTMLElement).getAttribute('src')) ? null : false)
			}
		];
	},
	renderHTML({ HTMLAttributes }) {
		return ['img', mergeAttributes({ style: undefined }, HTMLAttributes, { class: 'inline-block max-w-full' })];
	}
});

export function editorExtensions(): Extensions {
	return [
		StarterKit.configure({
			heading: false,
			code: false,
			codeBlock: false,
			horizontalRule: false,
			link: {
				openOnClick: false,
				autolink: true,
				defaultProtocol: 'https',
				protocols: ['mailto', 'tel'],
				isAllowedUri: (url) => isAllowedLink(url),
				shouldAutoLink: (url) => isAllowedLink(url.includes(':') ? url : `https://${url}`),
				HTMLAttributes: { rel: 'noopener noreferrer', target: null }
			}
		}),
		SignatureMarker,
		InlineImage
	];
}
