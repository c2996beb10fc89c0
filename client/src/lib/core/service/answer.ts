/**
 * Reading the service's answers. Every answer is a JSON object with a boolean `success`; a failed
 * one may carry an `error` (the text meant for people) and sometimes a `message`, which the
 * interface shows instead of its own fixed text.
 */
import { z } from 'zod';

/** The one test for "a plain JSON object" that every reader of answers and stored data uses. */
export function isRecord(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Any answer object: the fields a caller does not name are kept as they came. */
export const serviceAnswer = z.looseObject({});
export type ServiceAnswer = z.infer<typeof serviceAnswer>;

function nonBlankText(value: unknown): string | undefined {
	return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

/**
 * The text to show for a failed action: the service's `error`, else its `message`, else the
 * action's own fixed text. Anything that is not a non-blank string counts as absent.
 */
export function failureText(answer: unknown, fallback: string): string {
	if (!isRecord(answer)) return fallback;
	return nonBlankText(answer.error) ?? nonBlankText(answer.message) ?? fallback;
}

/** A success answer's own text (e.g. "Invitation sent"), else the action's fixed text. */
export function successText(answer: unknown, fallback: string): string {
	return (isRecord(answer) ? nonBlankText(answer.message) : undefined) ?? fallback;
}

function firstText(value: unknown): string | undefined {
	return nonBlankText(Array.isArray(value) ? value[0] : value);
}

/**
 * The per-field messages of a refused form (`form.errors`: field name to a message or a list of
 * them), first message of each field. Empty when the answer names no field.
 */
export function fieldErrorsOf(answer: unknown): Record<string, string> {
	const form = isRecord(answer) ? answer.form : undefined;
	const errors = isRecord(form) ? form.errors : undefined;
	const found: Record<string, string> = {};
	if (!isRecord(errors)) return found;
	for (const [field, messages] of Object.entries(errors)) {
		const text = firstText(messages);
		if (text) found[field] = text;
	}
	return found;
}

/** Parses a body text; anything that is not a JSON object yields null instead of throwing. */
export function parseAnswer(text: string): ServiceAnswer | null {
	try {
		const parsed: unknown = JSON.parse(text);
		return isRecord(parsed) ? parsed : null;
	} catch {
		return null;
	}
}

/**
 * On the desktop an answer's body stays open in the host's HTTP bridge, and holds one of its few
 * connections to the service, until the page reads it to the end or cancels it. Whatever is not
 * read must therefore be let go, or after a handful of such answers every later request waits for
 * a connection that never comes back.
 */
export async function releaseAnswer(response: Response): Promise<void> {
	try {
		await response.body?.cancel();
	} catch {
		// Already read, already cancelled or failed: nothing is held any more.
	}
}
