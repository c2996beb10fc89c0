/**
 * Short forms of the service layer's `call` for the organisation screens that read their answers
 * field by field: the outcome carries the answer object either way (the success answer, or the
 * refusal's), and the failure text follows the one rule of `failureText`.
 */
import {
	call,
	failureText,
	serviceAnswer,
	successText,
	withQuery,
	type ServiceAnswer
} from '$lib/core/service';

export { withQuery };

export interface CallOutcome {
	/** True only when the status was 2xx and the service said `success: true`. */
	ok: boolean;
	/** The HTTP status, or 0 when the request never got an answer. */
	status: number;
	answer: ServiceAnswer | null;
}

async function outcomeOf(
	path: string,
	options: Parameters<typeof call>[2]
): Promise<CallOutcome> {
	const result = await call(path, serviceAnswer, options);
	return result.ok
		? { ok: true, status: result.status, answer: result.value }
		: { ok: false, status: result.status, answer: result.answer };
}

export function getJson(path: string): Promise<CallOutcome> {
	return outcomeOf(path, { failure: 'Request failed' });
}

export function sendJson(
	method: 'POST' | 'PUT' | 'PATCH' | 'DELETE',
	path: string,
	body?: unknown
): Promise<CallOutcome> {
	return outcomeOf(path, { method, json: body, failure: 'Request failed' });
}

export function sendForm(path: string, form: FormData): Promise<CallOutcome> {
	return outcomeOf(path, { method: 'POST', form, failure: 'Request failed' });
}

/** A list field of an answer, or an empty list when the answer has none. */
export function listIn<T>(answer: ServiceAnswer | null, ...fields: string[]): T[] {
	for (const field of fields) {
		const value = answer?.[field];
		if (Array.isArray(value)) return value as T[];
	}
	return [];
}

/** The text for a failed action: the service's `error`, else its `message`, else `fallback`. */
export const errorText = (answer: ServiceAnswer | null | undefined, fallback: string): string =>
	failureText(answer, fallback);

/** The service's own success text, else `fallback`. */
export const messageText = (answer: ServiceAnswer | null | undefined, fallback: string): string =>
	successText(answer, fallback);
