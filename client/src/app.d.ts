// See https://svelte.dev/docs/kit/types#app.d.ts

declare global {
	/** The object the desktop host injects into the top frame before any page script runs. */
	interface MavoliDesktopBridge {
		readonly platform: 'desktop';
		/** The configured service origin, e.g. "https://localhost:8443". */
		readonly serviceUrl: string;
		invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
		/** Where service requests go in one round trip ("/__bridge/fetch/"); see native-fetch.ts. */
		readonly streamPath?: string;
	}

	/** The part of the mobile container's bridge object this interface looks at. */
	interface MobileContainerBridge {
		isNativePlatform?: () => boolean;
	}

	namespace App {
		interface Error {
			message: string;
			/**
			 * Set when a harmless native-only error was dropped: the error page then renders
			 * nothing instead of an error notice.
			 */
			suppressed?: boolean;
		}
		// interface Locals {}
		// interface PageData {}
		// interface PageState {}
		// interface Platform {}
	}

	interface Window {
		__MAVOLI__?: MavoliDesktopBridge;
		Capacitor?: MobileContainerBridge;
	}

	interface ImportMetaEnv {
		/** Build-time default of the service origin for the native settings. */
		readonly VITE_SERVICE_URL?: string;
	}
}

export {};
