/**
 * Starting a provider sign-in. Inside the desktop host the provider pages open in the system
 * browser (where the user's provider session and password manager live) and the result comes
 * back as a `mavoli://oauth-callback` link; in a browser the page simply goes there.
 * Loaded on demand by the sign-in page.
 */
import { goto } from '$app/navigation';
import { getApiBaseUrl } from '../service';
import { invoke } from '../native';
import { isDesktop, pageWindow } from '../platform';
import type { Provider } from './provider-previews';

export const DESKTOP_OPEN_FAILED_ADDRESS = '/auth?error=desktop_oauth_failed';

export interface ProviderSignInRequest {
	provider: Provider;
	/** Where the user lands after signing in; already cleaned. */
	returnTo: string;
	/** The remembered account's address; only the browser flow passes it on. */
	loginHint?: string;
}

/**
 * The service's provider page. The desktop flow asks the service to finish in its native
 * callback page (`native=1&platform=desktop`), which hands the result back to the program.
 */
export function providerSignInAddress(
	baseUrl: string,
	request: ProviderSignInRequest,
	desktop: boolean
): string {
	const start = `${baseUrl}/auth/${request.provider}?returnTo=${encodeURIComponent(request.returnTo)}`;
	if (desktop) return `${start}&native=1&platform=desktop`;
	return request.loginHint ? `${start}&loginHint=${encodeURIComponent(request.loginHint)}` : start;
}

/** What became of the attempt: the page stays (browser opened, or not) or is being left. */
export type ProviderSignInStart = 'opened-in-browser' | 'open-failed' | 'leaving-page';

/**
 * Opens the provider page. On the desktop a refusal to open the browser sends the window to the
 * sign-in page with the matching error; in a browser the page is left for the provider page.
 */
export async function startProviderSignIn(request: ProviderSignInRequest): Promise<ProviderSignInStart> {
	const desktop = isDesktop();
	const address = providerSignInAddress(getApiBaseUrl(), request, desktop);
	if (!desktop) {
		pageWindow()?.location.assign(address);
		return 'leaving-page';
	}
	try {
		await invoke('shell.open', { path: address });
		return 'opened-in-browser';
	} catch (error) {
		console.error('[provider-sign-in] could not open the system browser:', error);
		await goto(DESKTOP_OPEN_FAILED_ADDRESS);
		return 'open-failed';
	}
}
