/** The toasts of the add flows: success, failure, and information (an `info` answer). */
import { toast } from 'svelte-sonner';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';

export interface AddNotifier extends Notifier {
	info(text: string): void;
}

export const addNotifier: AddNotifier = { ...toastNotifier, info: (text) => void toast.info(text) };
