/**
 * Routes `mavoli://` links handed to the desktop program from outside: the sign-in callback goes to
 * the sign-in code, a link with a path opens that page in the window.
 */
import { DEEP_LINK_NEW_URL, DEEP_LINK_RECEIVED } from '$lib/core/deep-links';
import { listen, type Unlisten } from '$lib/core/native';

export const OAUTH_CALLBACK_PREFIX = 'mavoli://oauth-callback';

export type DesktopLinkRoute =
	| { kind: 'oauth-callback'; link: string }
	| { kind: 'open'; path: string }
	| { kind: 'unhandled' };

export function routeDesktopLink(link: string): DesktopLinkRoute {
	if (link.startsWith(OAUTH_CALLBACK_PREFIX)) return { kind: 'oauth-callback', link };
	let url: URL;
	try {
		url = new URL(link);
	} catch {
		return { kind: 'unhandled' };
	}
	const path = url.pathname.startsWith('//') ? url.pathname.slice(1) : url.pathname;
	if (path === '' || path === '/') return { kind: 'unhandled' };
	return { kind: 'open', path: path + url.search };
}

export interface DesktopLinkHandlers {
	openPath(path: string): unknown;
	handleOAuthCallback(link: string): Promise<void>;
}

/**
 * The host reports a launch's single link twice, once per event kind; within this window a link
 * already handled is not handled again, so a one-time sign-in token is not spent twice.
 */
export const REPEAT_WINDOW_MS = 2000;

export class DesktopLinkRouter {
	readonly #recent = new Map<string, number>();

	constructor(
		private readonly handlers: DesktopLinkHandlers,
		private readonly now: () => number = Date.now
	) {}

	handle(link: string): void {
		const at = this.now();
		const last = this.#recent.get(link);
		if (last !== undefined && at - last < REPEAT_WINDOW_MS) return;
		this.#recent.set(link, at);
		for (const [known, time] of this.#recent) {
			if (at - time >= REPEAT_WINDOW_MS) this.#recent.delete(known);
		}

		const route = routeDesktopLink(link);
		switch (route.kind) {
			case 'oauth-callback':
				this.handlers.handleOAuthCallback(route.link).catch((error: unknown) =>
					console.error('[shell] sign-in callback link failed:', error)
				);
				return;
			case 'open':
				this.handlers.openPath(route.path);
				return;
			case 'unhandled':
				console.log('Unhandled desktop deep link pattern:', link);
		}
	}

	/** Listens to both link reports of the host; returns the function that stops listening. */
	start(): Unlisten {
		try {
			const take = (payload: unknown) => {
				const links = Array.isArray(payload) ? payload : [payload];
				for (const link of links) if (typeof link === 'string') this.handle(link);
			};
			const stops = [listen(DEEP_LINK_RECEIVED, take), listen(DEEP_LINK_NEW_URL, take)];
			return () => stops.forEach((stop) => stop());
		} catch (error) {
			console.error('Failed to initialize desktop deep links:', error);
			return () => {};
		}
	}
}
