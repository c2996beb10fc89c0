/**
 * State the pieces of the shell share for the life of the page: which dialog is open, whether the
 * sidebar is wide, the guided tour.
 */
import { goto } from '$app/navigation';
import type { ContactKind } from './contact-forms';
import { GuidedTour } from './guided-tour.svelte';
import { readSidebarOpen, storeSidebarOpen } from './sidebar-state';

/** Window width at or below which the sidebar gives its room to the page. */
export const NARROW_WINDOW_PX = 960;

export class ShellUi {
	searchOpen = $state(false);
	contactForm = $state<ContactKind | null>(null);
	/** The user's choice at ordinary widths, kept across starts. */
	sidebarOpen = $state(true);
	/** Below NARROW_WINDOW_PX the sidebar starts narrowed to its icons, whatever the stored choice. */
	narrow = $state(false);
	#openWhileNarrow = $state(false);

	readonly sidebarShown = $derived(this.narrow ? this.#openWhileNarrow : this.sidebarOpen);
	readonly tour: GuidedTour;

	constructor(navigate: (url: string) => unknown = (url) => goto(url)) {
		this.tour = new GuidedTour(navigate);
	}

	restoreSidebar(): void {
		this.sidebarOpen = readSidebarOpen();
	}

	toggleSidebar(): void {
		if (this.narrow) {
			// Opening it in a small window is for the moment; the stored choice is for wide ones.
			this.#openWhileNarrow = !this.#openWhileNarrow;
			return;
		}
		this.sidebarOpen = !this.sidebarOpen;
		storeSidebarOpen(this.sidebarOpen);
	}

	/** Follows the window's width; returns the stop function. */
	followWidth(win: Pick<Window, 'matchMedia'>): () => void {
		const query = win.matchMedia(`(max-width: ${NARROW_WINDOW_PX}px)`);
		const apply = () => {
			this.narrow = query.matches;
			this.#openWhileNarrow = false;
		};
		apply();
		query.addEventListener('change', apply);
		return () => query.removeEventListener('change', apply);
	}
}

export const shellUi = new ShellUi();
