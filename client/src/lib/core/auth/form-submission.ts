/**
 * The service's sign-in family of operations (login, sign-up, reset, verification) answer alike:
 * `success` and `redirectTo`, or field messages under `form.errors` and a general `error`. This
 * turns such an answer into what the forms show.
 */
import { isSuccess, readServiceAnswer, type ServiceAnswer } from '../answer';
import { apiFetch } from '../api';
import type { FieldErrors } from './validation';

export const NETWORK_ERROR = 'Network error. Please try again.';

export type AuthSubmission<Field extends string> =
	| { outcome: 'success'; redirectTo: string | null; answer: ServiceAnswer }
	| { outcome: 'rejected'; errors: FieldErrors<Field> }
	| { outcome: 'network-error'; error: unknown };

function isObject(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function firstMessage(value: unknown): string | undefined {
	const first: unknown = Array.isArray(value) ? value[0] : value;
	return typeof first === 'string' && first !== '' ? first : undefined;
}

/**
 * The messages of a refused submission: the first of each `form.errors` entry on its field (a
 * field the form does not show lends its message to `generalField`); without any, the answer's
 * `error` (else `fallback`) on `generalField`.
 */
export function fieldErrorsFromAnswer<Field extends string>(
	answer: unknown,
	fields: readonly Field[],
	generalField: Field,
	fallback: string
): FieldErrors<Field> {
	const errors: FieldErrors<Field> = {};
	const form = isObject(answer) ? answer.form : undefined;
	const formErrors = isObject(form) ? form.errors : undefined;
	if (isObject(formErrors)) {
		const isShown = (name: string) => (fields as readonly string[]).includes(name);
		// A field's own message goes first; borrowed ones only fill a general field left empty.
		const entries = Object.entries(formErrors).sort(([a], [b]) => Number(isShown(b)) - Number(isShown(a)));
		for (const [name, messages] of entries) {
			const message = firstMessage(messages);
			if (message) errors[isShown(name) ? (name as Field) : generalField] ??= message;
		}
	}
	if (Object.keys(errors).length > 0) return errors;
	const general = isObject(answer) ? firstMessage(answer.error) ?? firstMessage(answer.message) : undefined;
	errors[generalField] = general ?? fallback;
	return errors;
}

function redirectTarget(answer: ServiceAnswer): string | null {
	return typeof answer.redirectTo === 'string' && answer.redirectTo !== '' ? answer.redirectTo : null;
}

/** POSTs `body` to `path` and sorts the answer into success, field messages or a transport failure. */
export async function submitAuthForm<Field extends string>(
	path: string,
	body: Record<string, unknown>,
	messages: { fields: readonly Field[]; generalField: Field; fallback: string }
): Promise<AuthSubmission<Field>> {
	let response: Response;
	try {
		response = await apiFetch(path, { method: 'POST', body: JSON.stringify(body) });
	} catch (error) {
		return { outcome: 'network-error', error };
	}
	const answer = await readServiceAnswer(response);
	if (isSuccess(response, answer)) {
		return { outcome: 'success', redirectTo: redirectTarget(answer), answer };
	}
	return {
		outcome: 'rejected',
		errors: fieldErrorsFromAnswer(answer, messages.fields, messages.generalField, messages.fallback)
	};
}
