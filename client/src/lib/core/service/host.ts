/**
 * Desktop host commands, read like service answers: the reply is checked against a schema and a
 * refusal or a malformed reply comes back as a failure with a text to show, never as a throw and
 * never as a half-filled value (an update reply without its current version is no update).
 */
import type { z } from 'zod';
import { invoke } from '../native';

export type HostResult<T> = { ok: true; value: T } | { ok: false; error: string };

/** The host's own error text (it rejects with an Error or a plain string), else `fallback`. */
export function hostErrorText(error: unknown, fallback: string): string {
	if (error instanceof Error && error.message.trim() !== '') return error.message;
	if (typeof error === 'string' && error.trim() !== '') return error;
	return fallback;
}

export async function hostCommand<S extends z.ZodType>(
	cmd: string,
	schema: S,
	options: { args?: Record<string, unknown>; failure: string }
): Promise<HostResult<z.output<S>>> {
	let reply: unknown;
	try {
		reply = await invoke<unknown>(cmd, options.args ?? {});
	} catch (error) {
		console.warn(`[host] ${cmd} failed:`, error);
		return { ok: false, error: hostErrorText(error, options.failure) };
	}
	const parsed = schema.safeParse(reply);
	if (!parsed.success) {
		console.warn(`[host] ${cmd} replied an unexpected shape:`, parsed.error.issues);
		return { ok: false, error: options.failure };
	}
	return { ok: true, value: parsed.data };
}
