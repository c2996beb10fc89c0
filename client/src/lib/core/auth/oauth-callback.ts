/**
 * Completes a provider sign-in that happened in the system browser: the service hands the
 * program a `mavoli://oauth-callback` link with a one-time token, which is exchanged here for
 * the session cookie (kept by the host's cookie store).
 */
import { isSuccess, readServiceAnswer } from '../answer';
import { apiFetch } from '../api';
import { gotoWithFreshData } from './address';
import { writeItem } from '../browser-storage';
import { PENDING_OAUTH_INFO_FETCH } from './provider-previews';
import { cleanReturnPath, ROOT_PATH } from './return-path';

export const OAUTH_CALLBACK_PREFIX = 'mavoli://oauth-callback';

const DEFAULT_RETURN_PATH = '/dashboard';

export const CALLBACK_ERROR_ADDRESS = {
	missingToken: '/auth?error=missing_token',
	exchangeFailed: '/auth?error=token_exchange_failed',
	exception: '/auth?error=callback_error'
} as const;

export interface OAuthCallbackEnvironment {
	/** Sends the exchange request; a thrown error counts as an exception of the handler. */
	exchange(token: string): Promise<Response>;
	navigate(address: string): Promise<void>;
	markProviderInfoPending(): void;
}

/** The query of a custom-scheme link; parsed by hand because URL parsers differ on such schemes. */
export function callbackQuery(link: string): URLSearchParams {
	const withoutFragment = link.split('#', 1)[0] ?? '';
	const start = withoutFragment.indexOf('?');
	return new URLSearchParams(start === -1 ? '' : withoutFragment.slice(start + 1));
}

/** Where a signed-in window goes: inside the interface only, and never the bare entry route. */
function destination(returnTo: string): string {
	const cleaned = cleanReturnPath(returnTo);
	return cleaned === ROOT_PATH ? DEFAULT_RETURN_PATH : cleaned;
}

function answerReturnPath(answer: unknown): string | null {
	const value = (answer as { returnTo?: unknown } | null)?.returnTo;
	return typeof value === 'string' && value !== '' ? value : null;
}

export class OAuthCallbackHandler {
	/**
	 * Tokens already taken on, kept for the life of the page. The host reports each link twice
	 * (as an opened URL and as a deep-link event), and a one-time token must be exchanged once:
	 * a second exchange would fail and send a freshly signed-in user back to the sign-in page.
	 */
	readonly #takenTokens = new Set<string>();

	constructor(private readonly environment: OAuthCallbackEnvironment) {}

	async handle(link: string): Promise<void> {
		const query = callbackQuery(link);
		const token = query.get('token');
		if (!token) {
			await this.environment.navigate(CALLBACK_ERROR_ADDRESS.missingToken);
			return;
		}
		if (this.#takenTokens.has(token)) return;
		this.#takenTokens.add(token);

		const linkReturnPath = query.get('returnTo') || DEFAULT_RETURN_PATH;
		let address: string;
		try {
			const response = await this.environment.exchange(token);
			const answer = await readServiceAnswer(response);
			if (isSuccess(response, answer)) {
				this.environment.markProviderInfoPending();
				address = destination(answerReturnPath(answer) ?? linkReturnPath);
			} else {
				console.warn('[oauth-callback] token exchange refused:', response.status);
				address = CALLBACK_ERROR_ADDRESS.exchangeFailed;
			}
		} catch (error) {
			console.error('[oauth-callback] token exchange failed:', error);
			address = CALLBACK_ERROR_ADDRESS.exception;
		}
		await this.environment.navigate(address);
	}
}

const pageHandler = new OAuthCallbackHandler({
	exchange: (token) =>
		apiFetch('/api/auth/exchange-token', { method: 'POST', body: JSON.stringify({ token }) }),
	navigate: gotoWithFreshData,
	markProviderInfoPending: () => writeItem('sessionStorage', PENDING_OAUTH_INFO_FETCH, '1')
});

/** Handles one `mavoli://oauth-callback` link; repeated deliveries of the same link do nothing. */
export function handleOAuthCallbackLink(link: string): Promise<void> {
	return pageHandler.handle(link);
}
