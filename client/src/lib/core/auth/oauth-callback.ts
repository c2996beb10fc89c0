/**
 * Completes a provider sign-in that happened in the system browser: the service hands the
 * program a `mavoli://oauth-callback` link with a one-time token, which is exchanged here for
 * the session cookie (kept by the host's cookie store).
 */
import { z } from 'zod';
import { call, type ServiceResult } from '../service';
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

/** The exchange's answer: the service may name where the signed-in window goes. */
const exchangeAnswer = z.looseObject({ returnTo: z.string().optional() });
type ExchangeAnswer = z.output<typeof exchangeAnswer>;

export interface OAuthCallbackEnvironment {
	/** Sends the exchange request; no answer at all counts as an exception of the handler. */
	exchange(token: string): Promise<ServiceResult<ExchangeAnswer>>;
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
		const exchanged = await this.environment.exchange(token);
		let address: string;
		if (exchanged.ok) {
			this.environment.markProviderInfoPending();
			address = destination(exchanged.value.returnTo || linkReturnPath);
		} else if (exchanged.status === 0) {
			console.error('[oauth-callback] token exchange failed:', exchanged.error);
			address = CALLBACK_ERROR_ADDRESS.exception;
		} else {
			console.warn('[oauth-callback] token exchange refused:', exchanged.status);
			address = CALLBACK_ERROR_ADDRESS.exchangeFailed;
		}
		await this.environment.navigate(address);
	}
}

const pageHandler = new OAuthCallbackHandler({
	exchange: (token) =>
		call('/api/auth/exchange-token', exchangeAnswer, { method: 'POST', json: { token }, failure: 'Sign-in failed' }),
	navigate: gotoWithFreshData,
	markProviderInfoPending: () => writeItem('sessionStorage', PENDING_OAUTH_INFO_FETCH, '1')
});

/** Handles one `mavoli://oauth-callback` link; repeated deliveries of the same link do nothing. */
export function handleOAuthCallbackLink(link: string): Promise<void> {
	return pageHandler.handle(link);
}
