/**
 * The page-data loader every page and layout with service data uses. Inside the native containers
 * there is no server-side load, so the page's universal `load` fetches its own data here; on the
 * web the site's server has already provided it.
 *
 *     export const load: PageLoad = ({ data, params }) =>
 *       loadPageData(data, {
 *         path: `/api/permits/${params.organisationId}/${params.projectId}`,
 *         defaults: { permits: [] as Permit[], canCreate: false },
 *         lazy: ['permits']
 *       });
 *
 * A failed request never fails the page: the page renders with what it had, else its defaults.
 */
import { isRedirect } from '@sveltejs/kit';
import type { ServiceAnswer } from './answer';
import { apiFetch } from './api';
import { isWeb } from './platform';
import { releaseAnswer } from './release-answer';

/** A field the page renders with `{#await}`: a resolved promise after a load, a plain value otherwise. */
export type Lazy<T> = T | Promise<T>;

export interface PageDataRequest<F extends Record<string, unknown>, L extends keyof F & string> {
	/** The page's service operation, a path beginning "/api/". */
	path: string;
	/** Every field this loader provides, with the value the page shows when the service fails. */
	defaults: F;
	/** Fields rendered lazily; after a successful load they are resolved promises. */
	lazy?: readonly L[];
	/** Where the fields sit in the answer: top-level unless the operation nests them (e.g. under `data`). */
	select?: (answer: ServiceAnswer) => unknown;
	/** Sees a non-ok answer before the fallback; may throw a redirect (the root layout's 401). */
	onNotOk?: (response: Response) => void;
}

export type LoadedPageData<E, F, L extends keyof F> = Omit<E, keyof F> & {
	[K in keyof F]: K extends L ? Lazy<F[K]> : F[K];
} & { timestamp?: string };

function isObject(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export async function loadPageData<
	E extends object,
	F extends Record<string, unknown>,
	L extends keyof F & string = never
>(
	existing: E | null | undefined,
	request: PageDataRequest<F, L>
): Promise<LoadedPageData<E, F, L>> {
	type Result = LoadedPageData<E, F, L>;
	const current: Record<string, unknown> = { ...request.defaults, ...(existing ?? {}) };
	const fields = Object.keys(request.defaults);
	const alreadyProvided =
		isObject(existing) && fields.every((field) => existing[field] !== undefined);
	if (isWeb() || alreadyProvided) return current as Result;

	try {
		const response = await apiFetch(request.path, {
			method: 'GET',
			headers: { Accept: 'application/json' }
		});
		if (!response.ok) {
			console.warn(`[load.ts] ${request.path} answered ${response.status}`);
			try {
				request.onNotOk?.(response);
			} finally {
				void releaseAnswer(response);
			}
			return current as Result;
		}
		const answer: unknown = await response.json();
		if (!isObject(answer) || answer.success !== true) return current as Result;
		const source = request.select ? request.select(answer) : answer;
		if (!isObject(source)) return current as Result;

		const loaded: Record<string, unknown> = { ...current };
		for (const field of fields) {
			if (source[field] !== undefined) loaded[field] = source[field];
		}
		const lazy = request.lazy ?? [];
		for (const field of lazy) loaded[field] = Promise.resolve(loaded[field]);
		if (lazy.length > 0) loaded.timestamp = new Date().toISOString();
		return loaded as Result;
	} catch (error) {
		if (isRedirect(error)) throw error;
		console.warn(`[load.ts] ${request.path} failed:`, error);
		return current as Result;
	}
}
