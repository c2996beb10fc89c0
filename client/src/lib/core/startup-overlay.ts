/**
 * The page shell (app.html) covers the window with a start-up overlay until the interface has
 * mounted; the root layout then fades it out and removes it.
 */

export const STARTUP_OVERLAY_IDS = ['desktop-startup-overlay', 'mobile-startup-overlay'] as const;

export const OVERLAY_FADE_MS = 200;

export function dismissStartupOverlays(doc: Document): void {
	for (const id of STARTUP_OVERLAY_IDS) {
		const overlay = doc.getElementById(id);
		if (!overlay) continue;
		overlay.style.transition = `opacity ${OVERLAY_FADE_MS / 1000}s`;
		overlay.style.opacity = '0';
		setTimeout(() => overlay.remove(), OVERLAY_FADE_MS);
	}
}
