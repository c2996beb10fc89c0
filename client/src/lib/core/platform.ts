/**
 * Which setting the interface runs in. The same build serves a plain browser ("web"), the desktop
 * host ("desktop") and the mobile container ("mobile"); everything that differs between them asks
 * here. The answer is computed on every call because the bridge objects are plain globals that
 * tests (and, in principle, a late-injecting host) may change.
 */

export const WEB = 'web';
export const DESKTOP = 'desktop';
export const MOBILE = 'mobile';

export type PlatformKind = typeof WEB | typeof DESKTOP | typeof MOBILE;

/** The page's window, or undefined outside a browser (build tooling, unit tests without a DOM). */
export function pageWindow(): Window | undefined {
	return typeof window === 'undefined' ? undefined : window;
}

/** The desktop host's bridge object, when the page runs inside the host. */
export function desktopBridge(): MavoliDesktopBridge | undefined {
	const bridge = pageWindow()?.__MAVOLI__;
	return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

function mobileContainerIsNative(): boolean {
	try {
		return pageWindow()?.Capacitor?.isNativePlatform?.() === true;
	} catch {
		return false;
	}
}

export function getPlatform(): PlatformKind {
	if (desktopBridge()) return DESKTOP;
	if (mobileContainerIsNative()) return MOBILE;
	return WEB;
}

export function isDesktop(): boolean {
	return getPlatform() === DESKTOP;
}

export function isMobile(): boolean {
	return getPlatform() === MOBILE;
}

export function isWeb(): boolean {
	return getPlatform() === WEB;
}

export function isNativePlatform(): boolean {
	return getPlatform() !== WEB;
}
