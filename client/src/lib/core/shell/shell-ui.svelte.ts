/**
 * State the pieces of the shell share for the life of the page: which dialog is open, whether the
 * sidebar is wide, the guided tour.
 */
import { goto } from '$app/navigation';
import type { ContactKind } from './contact-forms';
import { GuidedTour } from './guided-tour.svelte';
import { readSidebarOpen, storeSidebarOpen } from './sidebar-state';

class ShellUi {
	searchOpen = $state(false);
	contactForm = $state<ContactKind | null>(null);
	sidebarOpen = $state(true);
	readonly tour = new GuidedTour((url) => goto(url));

	restoreSidebar(): void {
		this.sidebarOpen = readSidebarOpen();
	}

	toggleSidebar(): void {
		this.sidebarOpen = !this.sidebarOpen;
		storeSidebarOpen(this.sidebarOpen);
	}
}

export const shellUi = new ShellUi();
