/**
 * The one way the interface talks to the service: `call` sends a request, reads the answer to the
 * end (so the desktop bridge gets its connection back), checks it and returns a typed result. It
 * never throws for a failure of the network, the host or the service; a screen always gets a
 * failure text to show and keeps the user's input.
 *
 *     const saved = await call(`/api/projects/${id}`, projectAnswer, {
 *       method: 'PUT', json: values, failure: 'Failed to save project', signal
 *     });
 *     if (saved.ok) project = saved.value.project;
 *     else toast.error(saved.error);
 */
import type { z } from 'zod';
import { failureText, fieldErrorsOf, parseAnswer, type ServiceAnswer } from './answer';
import { apiFetch, type ApiRequestInit } from './transport';

export type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

/**
 * Why a call failed: no answer at all (`network`), the caller gave up (`cancelled`), the time ran
 * out (`timeout`), a status outside 200-299 (`status`), `success` not true (`refused`), or an
 * answer without the fields the caller relies on (`unreadable`).
 */
export type FailureCause = 'network' | 'cancelled' | 'timeout' | 'status' | 'refused' | 'unreadable';

export interface ServiceSuccess<T> {
	ok: true;
	status: number;
	value: T;
}

export interface ServiceFailure {
	ok: false;
	/** The HTTP status, or 0 when no answer came. */
	status: number;
	cause: FailureCause;
	/** What to show: the service's `error`, else its `message`, else the call's fixed text. */
	error: string;
	/** The service's messages per form field (`form.errors`), first message each. */
	fieldErrors: Record<string, string>;
	/** The answer object when there was one, for callers that read more of a refusal. */
	answer: ServiceAnswer | null;
}

export type ServiceResult<T> = ServiceSuccess<T> | ServiceFailure;

export type QueryValue = string | number | boolean | null | undefined;

export interface CallOptions {
	method?: Method;
	/** Sent as JSON, always labelled `Content-Type: application/json`. */
	json?: unknown;
	/** Sent as multipart form data; the transport adds the boundary. */
	form?: FormData;
	/** Query fields; empty, null and undefined ones are left out. */
	query?: Record<string, QueryValue>;
	/** The fixed text shown when the service gives none of its own. */
	failure: string;
	signal?: AbortSignal;
	/** Gives up (and cancels the request) after this long. */
	timeoutMs?: number;
}

/** `path` with the given query fields, leaving out empty ones. */
export function withQuery(path: string, fields: Record<string, QueryValue> = {}): string {
	const query = new URLSearchParams();
	for (const [name, value] of Object.entries(fields)) {
		if (value !== undefined && value !== null && value !== '') query.set(name, String(value));
	}
	const text = query.toString();
	if (text === '') return path;
	return `${path}${path.includes('?') ? '&' : '?'}${text}`;
}

interface Deadline {
	signal: AbortSignal | undefined;
	timedOut(): boolean;
	dispose(): void;
}

/** One signal that aborts when the caller's does or when `timeoutMs` has passed. */
export function deadline(signal: AbortSignal | undefined, timeoutMs: number | undefined): Deadline {
	if (timeoutMs === undefined) return { signal, timedOut: () => false, dispose: () => {} };
	const controller = new AbortController();
	let expired = false;
	const onAbort = () => controller.abort(signal?.reason);
	const timer = setTimeout(() => {
		expired = true;
		controller.abort(new Error(`No answer within ${timeoutMs} ms`));
	}, timeoutMs);
	if (signal?.aborted) onAbort();
	else signal?.addEventListener('abort', onAbort, { once: true });
	return {
		signal: controller.signal,
		timedOut: () => expired,
		dispose: () => {
			clearTimeout(timer);
			signal?.removeEventListener('abort', onAbort);
		}
	};
}

function failure(
	status: number,
	cause: FailureCause,
	answer: ServiceAnswer | null,
	fallback: string
): ServiceFailure {
	return {
		ok: false,
		status,
		cause,
		error: failureText(answer, fallback),
		fieldErrors: fieldErrorsOf(answer),
		answer
	};
}

function requestInit(method: Method, options: CallOptions, signal: AbortSignal | undefined): ApiRequestInit {
	const headers: Record<string, string> = { Accept: 'application/json' };
	let body: BodyInit | undefined;
	if (options.form !== undefined) {
		body = options.form;
	} else if (options.json !== undefined) {
		headers['Content-Type'] = 'application/json';
		body = JSON.stringify(options.json);
	}
	return { method, headers, body, signal };
}

/**
 * Sends one request and checks its answer: a 2xx status, `success: true` and the shape `schema`
 * describes. The schema sees the whole answer object; its output is the result's `value`.
 */
export async function call<S extends z.ZodType>(
	path: string,
	schema: S,
	options: CallOptions
): Promise<ServiceResult<z.output<S>>> {
	const method = options.method ?? 'GET';
	const label = `[service] ${method} ${path}`;
	const limit = deadline(options.signal, options.timeoutMs);
	let status = 0;
	let text: string;
	try {
		const response = await apiFetch(withQuery(path, options.query), requestInit(method, options, limit.signal));
		status = response.status;
		text = await response.text();
	} catch (error) {
		const cause: FailureCause = limit.timedOut() ? 'timeout' : options.signal?.aborted ? 'cancelled' : 'network';
		if (cause !== 'cancelled') console.warn(`${label} failed (${cause}):`, error);
		return failure(status, cause, null, options.failure);
	} finally {
		limit.dispose();
	}

	const answer = parseAnswer(text);
	if (status < 200 || status > 299) {
		console.warn(`${label} answered ${status}`);
		return failure(status, 'status', answer, options.failure);
	}
	if (answer?.success !== true) {
		return failure(status, answer ? 'refused' : 'unreadable', answer, options.failure);
	}
	const parsed = schema.safeParse(answer);
	if (!parsed.success) {
		console.warn(`${label} answered an unexpected shape:`, parsed.error.issues);
		return failure(status, 'unreadable', null, options.failure);
	}
	return { ok: true, status, value: parsed.data };
}
