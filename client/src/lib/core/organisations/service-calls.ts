/**
 * The calls the organisation and project screens make. Each answers with the parsed service answer
 * and whether the service reported success; a transport failure is an unsuccessful outcome, never
 * a thrown error, so a screen can always show its failure text and keep the user's input.
 */
import { isSuccess, type ServiceAnswer } from '../answer';
import { apiFetch } from '../api';

export interface CallOutcome {
	/** True only when the status was 2xx and the service said `success: true`. */
	ok: boolean;
	/** The HTTP status, or 0 when the request never got an answer. */
	status: number;
	answer: ServiceAnswer | null;
	/** The body as text, for answers that are not JSON (e.g. a proxy's error page). */
	text: string;
}

function parseAnswer(text: string): ServiceAnswer | null {
	try {
		const parsed: unknown = JSON.parse(text);
		return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as ServiceAnswer) : null;
	} catch {
		return null;
	}
}

async function call(path: string, init: Parameters<typeof apiFetch>[1]): Promise<CallOutcome> {
	try {
		const response = await apiFetch(path, init);
		const text = await response.text();
		const answer = parseAnswer(text);
		return { ok: isSuccess(response, answer), status: response.status, answer, text };
	} catch (error) {
		console.warn(`[organisations] ${init?.method ?? 'GET'} ${path} failed:`, error);
		return { ok: false, status: 0, answer: null, text: '' };
	}
}

/** A query string from the given fields, leaving out empty ones. */
export function withQuery(path: string, fields: Record<string, string | undefined | null>): string {
	const query = new URLSearchParams();
	for (const [name, value] of Object.entries(fields)) {
		if (value !== undefined && value !== null && value !== '') query.set(name, value);
	}
	const text = query.toString();
	return text ? `${path}?${text}` : path;
}

export function getJson(path: string): Promise<CallOutcome> {
	return call(path, { method: 'GET', headers: { Accept: 'application/json' } });
}

export function sendJson(
	method: 'POST' | 'PUT' | 'PATCH' | 'DELETE',
	path: string,
	body?: unknown
): Promise<CallOutcome> {
	return call(path, {
		method,
		headers: { Accept: 'application/json' },
		body: body === undefined ? undefined : JSON.stringify(body)
	});
}

export function sendForm(path: string, form: FormData): Promise<CallOutcome> {
	return call(path, { method: 'POST', headers: { Accept: 'application/json' }, body: form });
}

/** A list field of an answer, or an empty list when the answer has none. */
export function listIn<T>(answer: ServiceAnswer | null, ...fields: string[]): T[] {
	for (const field of fields) {
		const value = answer?.[field];
		if (Array.isArray(value)) return value as T[];
	}
	return [];
}

function nonBlank(value: unknown): string | null {
	return typeof value === 'string' && value.trim() !== '' ? value : null;
}

/** The text for a failed action: the service's `error`, else its `message`, else `fallback`. */
export function errorText(answer: ServiceAnswer | null | undefined, fallback: string): string {
	return nonBlank(answer?.error) ?? nonBlank(answer?.message) ?? fallback;
}

/** The service's own success text, else `fallback`. */
export function messageText(answer: ServiceAnswer | null | undefined, fallback: string): string {
	return nonBlank(answer?.message) ?? fallback;
}
