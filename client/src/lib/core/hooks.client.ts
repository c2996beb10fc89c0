/**
 * Start-up of the interface in the page and its handling of unhandled errors. Wired into
 * SvelteKit by src/hooks.client.ts.
 */
import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { installExternalLinkRule } from './click-rule';
import { getPlatform, isDesktop, isNativePlatform, pageWindow } from './platform';

/**
 * What the router gets for its page-data requests inside the native containers: pages there load
 * their own data, so there is no server computation to ask for.
 */
export const LOCAL_ROUTER_ANSWER = { type: 'data', nodes: [null, null] } as const;

export function isRouterDataRequest(url: string): boolean {
	return url.endsWith('__data.json') || url.includes('__data.json?');
}

function requestUrl(input: RequestInfo | URL): string {
	if (typeof input === 'string') return input;
	if (input instanceof URL) return input.href;
	return input.url;
}

const intercepting = new WeakSet<object>();

/** Wraps `target.fetch` (once) so router data requests are answered locally and never sent. */
export function interceptRouterDataRequests(target: { fetch: typeof fetch }): void {
	if (intercepting.has(target)) return;
	intercepting.add(target);
	const passThrough = target.fetch;
	target.fetch = (input, init) => {
		const url = requestUrl(input);
		if (!isRouterDataRequest(url)) return passThrough.call(target, input, init);
		console.log('[hooks.client] Intercepting __data.json request:', url);
		return Promise.resolve(
			new Response(JSON.stringify(LOCAL_ROUTER_ANSWER), {
				status: 200,
				headers: { 'Content-Type': 'application/json' }
			})
		);
	};
}

/**
 * Errors that only mean "there is no page server here" (the router asking for data that the
 * native containers do not have). Showing an error page for them would break working pages.
 */
export function isHarmlessNativeError(errorText: string, message: string): boolean {
	return (
		errorText.includes('Unexpected end of JSON') ||
		errorText.includes('Unexpected token') ||
		message.includes('Not Found')
	);
}

function errorText(error: unknown): string {
	if (typeof error === 'string') return error;
	const message = (error as { message?: unknown } | null)?.message;
	return typeof message === 'string' ? message : '';
}

/**
 * One line for the console: the window's console reaches the host's log as text, where an object
 * shows as "[object Object]".
 */
export function errorLogLine(status: number, message: string, text: string, route: string): string {
	const detail = text && text !== message ? ` (${text})` : '';
	return `${status} ${message}${detail} on ${route} [${getPlatform()}]`;
}

export const handleError: HandleClientError = ({ error, event, status, message }) => {
	const text = errorText(error);
	console.error('[hooks.client] ERROR RECEIVED:', errorLogLine(status, message, text, event.route.id ?? event.url.pathname));
	if (error instanceof Error && error.stack) console.error('[hooks.client] stack:', error.stack);
	// A path that matches no route is a real "Page Not Found", on every setting; the filter is
	// for failures of pages that do exist.
	const matchedRoute = event.route.id !== null;
	if (isNativePlatform() && matchedRoute && isHarmlessNativeError(text, message)) {
		console.warn('[hooks.client] SUPPRESSING __data.json error on native platform');
		return { message, suppressed: true };
	}
	return { message: text || 'An unexpected error occurred' };
};

export function logPlatformDiagnostics(): void {
	const win = pageWindow();
	console.log(
		'[hooks.client] PLATFORM DIAGNOSTICS:',
		`desktop bridge ${win?.__MAVOLI__ ? 'present' : 'absent'}, mobile bridge ${win?.Capacitor ? 'present' : 'absent'}, ` +
			`native ${isNativePlatform()}, platform ${getPlatform()}`
	);
}

/**
 * The host opens the window on "/index.html", which is a file name rather than a page: show it
 * as the root page before the router reads the address.
 */
function routeEntryFileToRoot(win: Window): void {
	if (win.location.pathname !== '/index.html') return;
	win.history.replaceState(win.history.state, '', '/' + win.location.search + win.location.hash);
}

/**
 * Inside the native containers the dashboard is the start page. The router starts there rather than
 * on "/", whose redirect would load the root layout a second time before anything is shown.
 */
export function startOnDashboard(win: Pick<Window, 'location' | 'history'>): void {
	if (win.location.pathname !== '/') return;
	win.history.replaceState(win.history.state, '', '/dashboard' + win.location.search + win.location.hash);
}

export const init: ClientInit = () => {
	logPlatformDiagnostics();
	const win = pageWindow();
	if (!win) return;
	routeEntryFileToRoot(win);
	if (isNativePlatform()) startOnDashboard(win);
	if (isNativePlatform()) interceptRouterDataRequests(win);
	if (isDesktop()) installExternalLinkRule(win.document);
};
