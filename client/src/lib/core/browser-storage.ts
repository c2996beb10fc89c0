/**
 * Local and session storage as the interface uses them: a storage that is missing (no page, a
 * private window, a full disk) behaves like an empty one instead of failing the step that uses it.
 */
import { pageWindow } from './platform';

type StorageKind = 'localStorage' | 'sessionStorage';

function storage(kind: StorageKind): Storage | null {
	try {
		return pageWindow()?.[kind] ?? null;
	} catch {
		return null;
	}
}

export function readItem(kind: StorageKind, key: string): string | null {
	try {
		return storage(kind)?.getItem(key) ?? null;
	} catch {
		return null;
	}
}

export function writeItem(kind: StorageKind, key: string, value: string): void {
	try {
		storage(kind)?.setItem(key, value);
	} catch (error) {
		console.warn(`[storage] could not write ${key}:`, error);
	}
}

export function removeItem(kind: StorageKind, key: string): void {
	try {
		storage(kind)?.removeItem(key);
	} catch {
		// Nothing stored means nothing to remove.
	}
}
