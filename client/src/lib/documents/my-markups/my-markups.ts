/** The markups search: its request, its answer, and how a result reads. */
import { z } from 'zod';
import { withQuery } from '$lib/core/service';

export interface SearchFilters {
	scope: 'mine' | 'all';
	status: 'all' | 'open' | 'resolved';
	type: string;
	q: string;
}

export const DEFAULT_SEARCH: SearchFilters = { scope: 'mine', status: 'all', type: '', q: '' };

const text = z.string().nullish();

const hitSchema = z.looseObject({
	id: z.string(),
	documentId: z.string(),
	annotationType: z.string(),
	pageNumber: z.number(),
	content: text,
	color: text,
	status: text,
	dateCreated: text,
	createdByUser: z
		.looseObject({ firstName: text, lastName: text, organisation: z.union([z.looseObject({ name: text }), z.string()]).nullish() })
		.nullish()
});

const documentSchema = z.looseObject({
	documentId: z.string(),
	documentNumber: text,
	title: text,
	fileName: text,
	revision: text,
	annotationCount: z.number().optional(),
	openCount: z.number().optional(),
	annotations: z.array(hitSchema)
});

export const searchAnswerSchema = z.looseObject({
	documents: z.array(documentSchema),
	totalAnnotations: z.number(),
	availableTypes: z.array(z.string()).catch([])
});

export type SearchAnswer = z.infer<typeof searchAnswerSchema>;
export type SearchDocument = z.infer<typeof documentSchema>;
export type SearchHit = z.infer<typeof hitSchema>;

export function searchPath(organisationId: string, projectId: string, f: SearchFilters): string {
	const seg = encodeURIComponent;
	return withQuery(`/api/project/${seg(organisationId)}/${seg(projectId)}/annotations/search`, {
		scope: f.scope,
		status: f.status,
		type: f.type || undefined,
		q: f.q.trim() || undefined
	});
}

/** Title, else number, else file name. */
export function documentHeading(d: Pick<SearchDocument, 'title' | 'documentNumber' | 'fileName'>): string {
	return d.title || d.documentNumber || d.fileName || 'Untitled';
}

/** Content cut to 120 characters with "…". */
export function excerpt(content: string | null | undefined, limit = 120): string {
	const t = (content ?? '').trim();
	return t.length > limit ? `${t.slice(0, limit)}…` : t;
}

export function hitOrganisation(hit: SearchHit): string {
	const org = hit.createdByUser?.organisation;
	if (!org) return '';
	return typeof org === 'string' ? org : (org.name ?? '');
}

/** "{n} annotation{s} in {m} document{s}" */
export function resultFooter(annotations: number, documents: number): string {
	return `${annotations} annotation${annotations === 1 ? '' : 's'} in ${documents} document${documents === 1 ? '' : 's'}`;
}

/** The document page at that page with that markup focused. */
export function hitAddress(organisationId: string, projectId: string, hit: Pick<SearchHit, 'documentId' | 'id' | 'pageNumber'>): string {
	const seg = encodeURIComponent;
	return withQuery(`/${seg(organisationId)}/${seg(projectId)}/documents/${seg(hit.documentId)}`, { annotation: hit.id, page: hit.pageNumber });
}
