/**
 * What the interface keeps locally for the signed-in user (tabs, recent searches, the guided
 * tour's place) is dropped when they sign out, so the next person at a shared computer starts
 * clean. What stays across sign-outs (theme, sidebar width) says nothing about anyone.
 */
import { removeItem } from '../browser-storage';
import { RECENT_SEARCHES_KEY } from './recent-searches';
import { desktopTabs } from './tabs.svelte';
import { TOUR_STORAGE_KEY } from './guided-tour.svelte';

export function forgetSignedInUser(signInPage: string): void {
	removeItem('localStorage', RECENT_SEARCHES_KEY);
	removeItem('sessionStorage', TOUR_STORAGE_KEY);
	desktopTabs.forget(signInPage);
}
