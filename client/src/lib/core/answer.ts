/**
 * Reading the service's answers. Every answer is a JSON object with a boolean `success`; failures
 * may carry a human-readable `message` or `error` that the interface shows instead of its own text.
 */

export interface ServiceAnswer {
	success?: boolean;
	data?: unknown;
	error?: unknown;
	message?: unknown;
	[field: string]: unknown;
}

function isObject(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Parses an answer body; anything that is not a JSON object yields null instead of throwing. */
export async function readServiceAnswer(response: Response): Promise<ServiceAnswer | null> {
	try {
		const parsed: unknown = await response.json();
		return isObject(parsed) ? parsed : null;
	} catch {
		return null;
	}
}

/** Success means both: an HTTP status in 200-299 and the service saying `success: true`. */
export function isSuccess(response: Pick<Response, 'ok'>, answer: unknown): answer is ServiceAnswer {
	return response.ok && isObject(answer) && answer.success === true;
}

function nonEmptyText(value: unknown): string | undefined {
	return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

/** The text to show for a failed action: the service's `message`, else its `error`, else `fallback`. */
export function failureText(answer: unknown, fallback: string): string {
	if (!isObject(answer)) return fallback;
	return nonEmptyText(answer.message) ?? nonEmptyText(answer.error) ?? fallback;
}
