/**
 * A tab's title when the page has not given a better one: the last known section word of the
 * path, else the last short segment in words, else "New Tab". Ids are long, so a short segment is
 * far more likely to be a readable word than an id.
 */
import { TAB_TITLE_WORDS } from '$lib/core/tools/lookup';

const KNOWN_SEGMENTS = TAB_TITLE_WORDS;

const SHORT_SEGMENT_LIMIT = 15;

export const NEW_TAB_TITLE = 'New Tab';

function pathSegments(url: string): string[] {
	const path = url.split(/[?#]/, 1)[0] ?? '';
	return path
		.split('/')
		.filter((segment) => segment !== '')
		.map((segment) => {
			try {
				return decodeURIComponent(segment);
			} catch {
				return segment;
			}
		});
}

function inWords(segment: string): string {
	return segment
		.split('-')
		.filter((word) => word !== '')
		.map((word) => word.charAt(0).toUpperCase() + word.slice(1))
		.join(' ');
}

export function tabTitleFromPath(url: string): string {
	const segments = pathSegments(url).reverse();
	const known = segments.find((segment) => Object.hasOwn(KNOWN_SEGMENTS, segment));
	if (known) return KNOWN_SEGMENTS[known]!;
	const short = segments.find((segment) => segment.length < SHORT_SEGMENT_LIMIT && inWords(segment) !== '');
	return short ? inWords(short) : NEW_TAB_TITLE;
}

/** What a tab shows of its title: every title ends in the product's name, which says nothing there. */
export function tabLabel(title: string): string {
	const label = title.replace(/\s*\|\s*Mavoli\s*$/, '').trim();
	return label === '' ? title : label;
}
