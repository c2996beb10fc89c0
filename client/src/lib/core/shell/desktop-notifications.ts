/**
 * Desktop notifications for things that happen while the user looks elsewhere. Shown only inside
 * the desktop host and only while its window lacks the input focus; the permission is asked once
 * per page load and the answer kept.
 */
import { invoke } from '$lib/core/native';
import { isDesktop } from '$lib/core/platform';

let permission: Promise<boolean> | null = null;

async function checkPermission(): Promise<boolean> {
	if ((await invoke<boolean>('notification.is_permission_granted')) === true) return true;
	return (await invoke<string>('notification.request_permission')) === 'granted';
}

function permissionOnce(): Promise<boolean> {
	permission ??= checkPermission().catch(() => false);
	return permission;
}

async function windowHasFocus(): Promise<boolean> {
	try {
		return (await invoke<boolean>('window.is_focused')) === true;
	} catch {
		return typeof document !== 'undefined' && document.hasFocus();
	}
}

export async function notifyDesktop(title: string, body: string): Promise<void> {
	if (!isDesktop()) return;
	try {
		if (await windowHasFocus()) return;
		if (!(await permissionOnce())) return;
		await invoke('notification.notify', { title, body });
	} catch (error) {
		console.debug('[shell] desktop notification not shown:', error);
	}
}

/** A new page load asks again; tests use this to start from scratch. */
export function forgetNotificationPermission(): void {
	permission = null;
}
