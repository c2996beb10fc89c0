/**
 * Typed access to the desktop host's command bridge and to the events it sends into the page.
 */
import { desktopBridge, pageWindow } from './platform';

/** The DOM event the host dispatches on `window` for every application event. */
export const HOST_EVENT = 'mavoli:event';

export interface HostEventDetail {
	event: string;
	payload: unknown;
}

export type Unlisten = () => void;

/**
 * Runs a host command and resolves with its answer. Rejects when the page is not inside the
 * desktop host, and with the host's own error when the command is refused or fails.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
	const bridge = desktopBridge();
	if (!bridge) {
		throw new Error(`Host command "${cmd}" is only available in the desktop app`);
	}
	return (await bridge.invoke(cmd, args)) as T;
}

function isHostEventDetail(value: unknown): value is HostEventDetail {
	return (
		typeof value === 'object' &&
		value !== null &&
		typeof (value as { event?: unknown }).event === 'string'
	);
}

/**
 * Calls `handler` with the payload of every host event named `event` until the returned
 * function is called. Outside a browser it does nothing and returns a no-op.
 */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
	const win = pageWindow();
	if (!win) return () => {};
	const onHostEvent = (e: Event) => {
		const detail: unknown = (e as CustomEvent).detail;
		if (isHostEventDetail(detail) && detail.event === event) handler(detail.payload as T);
	};
	win.addEventListener(HOST_EVENT, onHostEvent);
	return () => win.removeEventListener(HOST_EVENT, onHostEvent);
}
