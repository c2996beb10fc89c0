/**
 * Links handed to the program from outside (`mavoli://...`), in the order they arrived. The host
 * reports them with two events: "deep-link-received" carries one link, "deep-link://new-url" a
 * list of them.
 */
import { listen, type Unlisten } from './native';

export const DEEP_LINK_RECEIVED = 'deep-link-received';
export const DEEP_LINK_NEW_URL = 'deep-link://new-url';

function linksIn(payload: unknown): string[] {
	if (typeof payload === 'string') return [payload];
	if (Array.isArray(payload)) return payload.filter((item): item is string => typeof item === 'string');
	return [];
}

export class DeepLinkInbox {
	links = $state<string[]>([]);

	/** Starts collecting; returns the function that stops it. */
	start(): Unlisten {
		const take = (payload: unknown) => {
			const arrived = linksIn(payload);
			if (arrived.length > 0) this.links.push(...arrived);
		};
		const stops = [listen(DEEP_LINK_RECEIVED, take), listen(DEEP_LINK_NEW_URL, take)];
		return () => stops.forEach((stop) => stop());
	}
}

export const deepLinkInbox = new DeepLinkInbox();
