/**
 * The page-data loader every page and layout with service data uses. Inside the native containers
 * there is no server-side load, so the page's universal `load` fetches its own data here; on the
 * web the site's server has already provided it.
 *
 *     export const load: PageLoad = async ({ data, params }) =>
 *       (await loadPage(data, {
 *         path: `/api/permits/${params.organisationId}/${params.projectId}`,
 *         schema: permitsAnswer,
 *         defaults: { permits: [] as Permit[], canCreate: false },
 *         lazy: ['permits']
 *       })).data;
 *
 * A failed request never fails the page: `data` is then what the page had, else the defaults, and
 * the result says why (a layout may turn a 401 or 403 into its own page).
 */
import type { z } from 'zod';
import { isWeb } from '../platform';
import { isRecord } from './answer';
import { call, type ServiceFailure } from './call';

/** A field the page renders with `{#await}`: a resolved promise after a load, a plain value otherwise. */
export type Lazy<T> = T | Promise<T>;

/** How long a page waits for its data before it shows its defaults; the request is cancelled. */
export const PAGE_LOAD_TIMEOUT_MS = 30_000;

export interface PageRequest<S extends z.ZodType, F extends Record<string, unknown>, L extends keyof F & string> {
	/** The page's service operation, a path beginning "/api/". */
	path: string;
	/** The answer's shape; only an answer that matches it is shown. */
	schema: S;
	/** Every field this loader provides, with the value the page shows when the service fails. */
	defaults: F;
	/** Fields rendered lazily; after a successful load they are resolved promises. */
	lazy?: readonly L[];
	/** Where the fields sit in the answer: top-level unless the operation nests them (e.g. under `data`). */
	select?: (answer: z.output<S>) => unknown;
	signal?: AbortSignal;
	timeoutMs?: number;
}

export type LoadedPageData<E, F, L extends keyof F> = Omit<E, keyof F> & {
	[K in keyof F]: K extends L ? Lazy<F[K]> : F[K];
} & { timestamp?: string };

/** The page's data either way; on failure, also why. */
export type PageResult<D> = ({ ok: true } | Omit<ServiceFailure, 'answer'>) & { data: D };

export async function loadPage<
	E extends object,
	S extends z.ZodType,
	F extends Record<string, unknown>,
	L extends keyof F & string = never
>(existing: E | null | undefined, request: PageRequest<S, F, L>): Promise<PageResult<LoadedPageData<E, F, L>>> {
	type Data = LoadedPageData<E, F, L>;
	const current: Record<string, unknown> = { ...request.defaults, ...(existing ?? {}) };
	const fields = Object.keys(request.defaults);
	const alreadyProvided = isRecord(existing) && fields.every((field) => existing[field] !== undefined);
	if (isWeb() || alreadyProvided) return { ok: true, data: current as Data };

	const result = await call(request.path, request.schema, {
		failure: 'The page could not be loaded',
		signal: request.signal,
		timeoutMs: request.timeoutMs ?? PAGE_LOAD_TIMEOUT_MS
	});
	if (!result.ok) {
		const { answer: _answer, ...why } = result;
		return { ...why, data: current as Data };
	}
	const source = request.select ? request.select(result.value) : result.value;
	if (!isRecord(source)) return { ok: true, data: current as Data };

	const loaded: Record<string, unknown> = { ...current };
	for (const field of fields) {
		if (source[field] !== undefined) loaded[field] = source[field];
	}
	const lazy = request.lazy ?? [];
	for (const field of lazy) loaded[field] = Promise.resolve(loaded[field]);
	if (lazy.length > 0) loaded.timestamp = new Date().toISOString();
	return { ok: true, data: loaded as Data };
}
