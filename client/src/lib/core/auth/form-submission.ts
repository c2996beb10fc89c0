/**
 * The service's sign-in family of operations (login, sign-up, reset, verification) answer alike:
 * `success` and `redirectTo`, or field messages under `form.errors` and a general `error`. This
 * turns such an answer into what the forms show.
 */
import { call, isRecord, serviceAnswer, type ServiceAnswer } from '../service';
import type { FieldErrors } from './validation';

export const NETWORK_ERROR = 'Network error. Please try again.';

export type AuthSubmission<Field extends string> =
	| { outcome: 'success'; redirectTo: string | null; answer: ServiceAnswer }
	| { outcome: 'rejected'; errors: FieldErrors<Field> }
	| { outcome: 'network-error'; error: unknown };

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
	const form = isRecord(answer) ? answer.form : undefined;
	const formErrors = isRecord(form) ? form.errors : undefined;
	if (isRecord(formErrors)) {
		const isShown = (name: string) => (fields as readonly string[]).includes(name);
		// A field's own message goes first; borrowed ones only fill a general field left empty.
		const entries = Object.entries(formErrors).sort(([a], [b]) => Number(isShown(b)) - Number(isShown(a)));
		for (const [name, messages] of entries) {
			const message = firstMessage(messages);
			if (message) errors[isShown(name) ? (name as Field) : generalField] ??= message;
		}
	}
	if (Object.keys(errors).length > 0) return errors;
	const general = isRecord(answer) ? firstMessage(answer.error) ?? firstMessage(answer.message) : undefined;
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
	const sent = await call(path, serviceAnswer, { method: 'POST', json: body, failure: messages.fallback });
	if (sent.ok) return { outcome: 'success', redirectTo: redirectTarget(sent.value), answer: sent.value };
	if (sent.status === 0) return { outcome: 'network-error', error: sent.error };
	return {
		outcome: 'rejected',
		errors: fieldErrorsFromAnswer(sent.answer, messages.fields, messages.generalField, messages.fallback)
	};
}
