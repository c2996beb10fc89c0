/**
 * Tells the user when the connection drops or comes back: a notice in the page and, inside the
 * desktop host, a desktop notification for when the window is in the background.
 */
import { toast } from 'svelte-sonner';
import { notifyDesktop } from './desktop-notifications';

export interface NetworkNotices {
	online(): void;
	offline(): void;
}

export const networkNotices: NetworkNotices = {
	online() {
		toast.success("You're back online");
		void notifyDesktop('Network Restored', "You're back online");
	},
	offline() {
		toast.error("You're offline", { description: 'Some features may be unavailable' });
		void notifyDesktop('Network Lost', "You're offline — some features may be unavailable");
	}
};

type OnlineSource = EventTarget & { navigator?: { onLine?: boolean } };

export class NetworkMonitor {
	online = $state(true);

	constructor(private readonly notices: NetworkNotices = networkNotices) {}

	/** Starts from the browser's flag; only later changes are announced. Returns the stop function. */
	start(source: OnlineSource): () => void {
		this.online = source.navigator?.onLine !== false;
		const onOnline = () => this.#change(true);
		const onOffline = () => this.#change(false);
		source.addEventListener('online', onOnline);
		source.addEventListener('offline', onOffline);
		return () => {
			source.removeEventListener('online', onOnline);
			source.removeEventListener('offline', onOffline);
		};
	}

	#change(online: boolean): void {
		if (online === this.online) return;
		this.online = online;
		if (online) this.notices.online();
		else this.notices.offline();
	}
}

export const networkMonitor = new NetworkMonitor();
