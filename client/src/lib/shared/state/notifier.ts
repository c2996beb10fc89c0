/** How the state runes tell the user an outcome: the toasts, replaceable in tests. */
import { toast } from 'svelte-sonner';

export interface Notifier {
	success(text: string): void;
	error(text: string): void;
}

export const toastNotifier: Notifier = {
	success: (text) => void toast.success(text),
	error: (text) => void toast.error(text)
};

/** What a service action answers; the service layer's results have this shape. */
export type ActionResult<T> =
	| { ok: true; value: T }
	| { ok: false; error: string; fieldErrors?: Readonly<Record<string, string>> };
