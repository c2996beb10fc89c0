/**
 * What global search shows: the group labels of the service's result categories, and the personal
 * settings pages searched locally on the settings pages.
 */
import { leadsToPage, SEARCH_CATEGORIES } from '$lib/core/tools/lookup';

/** Category key -> label, in the order groups are shown; each tool names its own group. */
export const SEARCH_CATEGORY_LABELS = SEARCH_CATEGORIES;

const LABELS = new Map(SEARCH_CATEGORY_LABELS);
const ORDER = new Map(SEARCH_CATEGORY_LABELS.map(([key], index) => [key, index]));

function normalisedKey(key: string): string {
	return key.trim().toLowerCase().replace(/[\s-]+/g, '_');
}

export function categoryLabel(key: string): string {
	const known = LABELS.get(normalisedKey(key));
	if (known) return known;
	return key
		.split(/[_\s-]+/)
		.filter(Boolean)
		.map((word) => word.charAt(0).toUpperCase() + word.slice(1))
		.join(' ');
}

export function categoryOrder(key: string): number {
	return ORDER.get(normalisedKey(key)) ?? ORDER.size;
}

export interface SearchHit {
	id: string;
	title: string;
	subtitle?: string | null;
	url: string;
	category: string;
	matchedField?: string | null;
}

export interface SettingsEntry extends SearchHit {
	keywords: readonly string[];
}

const settingsEntry = (
	id: string,
	title: string,
	subtitle: string,
	url: string,
	keywords: string[]
): SettingsEntry => ({ id, title, subtitle, url, category: 'settings', keywords });

export const PERSONAL_SETTINGS_ENTRIES: readonly SettingsEntry[] = [
	settingsEntry('profile', 'Profile', 'Your name, photo and contact details', '/settings/account/profile', ['name', 'avatar', 'photo', 'phone', 'job title']),
	settingsEntry('preferences', 'Preferences', 'Theme, language and display', '/settings/account/preferences', ['theme', 'dark', 'light', 'language', 'timezone']),
	settingsEntry('security', 'Security & Access', 'Password, sign-in methods and sessions', '/settings/account/security', ['password', 'login', 'sign in', 'two factor', 'sessions']),
	settingsEntry('personal-documents', 'Personal Documents', 'Licences, tickets and certificates', '/settings/account/documents', ['licence', 'license', 'certificate', 'ticket', 'upload']),
	settingsEntry('tools', 'Tools', 'Personal tool settings', '/settings/tools', ['tools', 'defaults']),
	settingsEntry('mail-settings', 'Mail Settings', 'Signature and mail preferences', '/settings/tools/mail', ['mail', 'email', 'signature']),
	settingsEntry('contract-settings', 'Contract Settings', 'Your contract preferences', '/settings/tools/contracts', ['contracts', 'claims', 'variations']),
	settingsEntry('document-settings', 'Document Settings', 'Your document preferences', '/settings/tools/documents', ['documents', 'revisions', 'transmittals']),
	settingsEntry('procurement-settings', 'Procurement Settings', 'Your procurement preferences', '/settings/tools/procurement', ['procurement', 'tenders', 'packages'])
];

/** Entries whose title, subtitle or keywords contain the query, ignoring case. */
export function searchSettingsEntries(query: string): SettingsEntry[] {
	const needle = query.trim().toLowerCase();
	if (needle === '') return [];
	return PERSONAL_SETTINGS_ENTRIES.filter((entry) =>
		[entry.title, entry.subtitle ?? '', ...entry.keywords].some((text) => text.toLowerCase().includes(needle))
	);
}

/**
 * The groups with only the hits that lead to a built page: a result whose tool is still to come
 * would open a notice instead of the record, so it is not offered.
 */
export function reachableGroups<G extends { hits: SearchHit[] }>(
	groups: readonly G[],
	hrefOf: (hit: SearchHit) => string
): G[] {
	return groups
		.map((group) => ({ ...group, hits: group.hits.filter((hit) => leadsToPage(hrefOf(hit))) }))
		.filter((group) => group.hits.length > 0);
}
