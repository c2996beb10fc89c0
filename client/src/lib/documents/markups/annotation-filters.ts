/** The annotation list's filters and its counts. */
import type { Markup, MarkupAuthor } from './markup-types';

export interface ListFilters {
	search: string;
	status: 'all' | 'open' | 'resolved';
	type: string;
	page: number | 'all';
	creator: string;
	organisation: string;
}

export const NO_FILTERS: ListFilters = { search: '', status: 'all', type: 'all', page: 'all', creator: 'all', organisation: 'all' };

export function authorName(author: MarkupAuthor | null | undefined): string {
	if (!author) return 'Unknown';
	const name = [author.firstName, author.lastName].filter(Boolean).join(' ').trim();
	return name || author.email || 'Unknown';
}

export function authorOrganisation(author: MarkupAuthor | null | undefined): string {
	const org = author?.organisation;
	if (!org) return '';
	return typeof org === 'string' ? org : (org.name ?? '');
}

export function filterMarkups(markups: readonly Markup[], f: ListFilters): Markup[] {
	const q = f.search.trim().toLowerCase();
	return markups.filter((m) => {
		if (f.status === 'open' && m.status === 'resolved') return false;
		if (f.status === 'resolved' && m.status !== 'resolved') return false;
		if (f.type !== 'all' && m.annotationType !== f.type) return false;
		if (f.page !== 'all' && m.pageNumber !== f.page) return false;
		if (f.creator !== 'all' && (m.createdByUser?.id ?? '') !== f.creator) return false;
		if (f.organisation !== 'all' && authorOrganisation(m.createdByUser) !== f.organisation) return false;
		if (q === '') return true;
		return [m.content, m.annotationType, authorName(m.createdByUser)].some((t) => t.toLowerCase().includes(q));
	});
}

/** "({open} open / {total} total)" */
export function listCounts(markups: readonly Markup[]): string {
	const open = markups.filter((m) => m.status !== 'resolved').length;
	return `(${open} open / ${markups.length} total)`;
}

/** The choices the filters offer, from what is on the document. */
export function filterChoices(markups: readonly Markup[]) {
	const types = new Set<string>();
	const pages = new Set<number>();
	const creators = new Map<string, string>();
	const organisations = new Set<string>();
	for (const m of markups) {
		types.add(m.annotationType);
		pages.add(m.pageNumber);
		if (m.createdByUser) creators.set(m.createdByUser.id, authorName(m.createdByUser));
		const org = authorOrganisation(m.createdByUser);
		if (org) organisations.add(org);
	}
	return {
		types: [...types].sort(),
		pages: [...pages].sort((a, b) => a - b),
		creators: [...creators].map(([id, name]) => ({ id, name })).sort((a, b) => a.name.localeCompare(b.name)),
		organisations: [...organisations].sort()
	};
}
