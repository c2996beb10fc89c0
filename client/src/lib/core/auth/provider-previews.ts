/**
 * Remembered provider accounts: after a provider sign-in the sign-in page can offer
 * "Continue as <name>" next time. Kept in local storage; only Google and Microsoft accounts are
 * remembered (Apple does not hand out a name and address worth showing).
 */
import { call, isRecord, serviceAnswer } from '../service';
import { pageWindow } from '../platform';
import { removeQueryKeys } from './address';
import { readItem, removeItem, writeItem } from '../browser-storage';

export const PROVIDER_PREVIEWS_KEY = 'oauth_account_previews';
/** Set by the callback handler after a desktop provider sign-in; consumed once by the shell. */
export const PENDING_OAUTH_INFO_FETCH = 'pending_oauth_info_fetch';
/** The web sign-in flow marks its return with this query key instead of the flag. */
export const FROM_OAUTH_QUERY_KEY = 'fromOAuth';

export const PROVIDERS = ['google', 'microsoft', 'apple'] as const;
export type Provider = (typeof PROVIDERS)[number];

/** The providers whose accounts are remembered. */
export const REMEMBERED_PROVIDERS = ['google', 'microsoft'] as const satisfies readonly Provider[];
type RememberedProvider = (typeof REMEMBERED_PROVIDERS)[number];

export interface ProviderAccountPreview {
	provider: Provider;
	email: string;
	name: string;
	/** Milliseconds since the epoch. */
	lastUsed: number;
}

export type ProviderPreviews = Partial<Record<Provider, ProviderAccountPreview>>;

function isProvider(value: unknown): value is Provider {
	return typeof value === 'string' && (PROVIDERS as readonly string[]).includes(value);
}

function isRememberedProvider(value: Provider): value is RememberedProvider {
	return (REMEMBERED_PROVIDERS as readonly string[]).includes(value);
}

function asPreview(provider: Provider, value: unknown): ProviderAccountPreview | null {
	if (!isRecord(value) || typeof value.email !== 'string' || value.email === '') return null;
	return {
		provider,
		email: value.email,
		name: typeof value.name === 'string' ? value.name : '',
		lastUsed: typeof value.lastUsed === 'number' ? value.lastUsed : 0
	};
}

/** The stored previews; entries that are damaged or not ours are left out. */
export function readProviderPreviews(): ProviderPreviews {
	const raw = readItem('localStorage', PROVIDER_PREVIEWS_KEY);
	if (!raw) return {};
	let parsed: unknown;
	try {
		parsed = JSON.parse(raw);
	} catch {
		return {};
	}
	if (!isRecord(parsed)) return {};
	const previews: ProviderPreviews = {};
	for (const [key, value] of Object.entries(parsed)) {
		if (!isProvider(key)) continue;
		const preview = asPreview(key, value);
		if (preview) previews[key] = preview;
	}
	return previews;
}

function writeProviderPreviews(previews: ProviderPreviews): void {
	if (Object.keys(previews).length === 0) removeItem('localStorage', PROVIDER_PREVIEWS_KEY);
	else writeItem('localStorage', PROVIDER_PREVIEWS_KEY, JSON.stringify(previews));
}

/** Remembers the account last used with `provider`; Apple accounts are never remembered. */
export function rememberProviderAccount(
	provider: Provider,
	account: { email: string; name?: string | null },
	now: number = Date.now()
): void {
	if (!isRememberedProvider(provider) || account.email === '') return;
	writeProviderPreviews({
		...readProviderPreviews(),
		[provider]: { provider, email: account.email, name: account.name ?? '', lastUsed: now }
	});
}

export function forgetProviderAccount(provider: Provider): void {
	const previews = readProviderPreviews();
	if (!previews[provider]) return;
	delete previews[provider];
	writeProviderPreviews(previews);
}

/** The words of a "Continue as" button: the account's name, else "User". */
export function previewDisplayName(preview: Pick<ProviderAccountPreview, 'name'>): string {
	return preview.name.trim() || 'User';
}

function fromOAuthInAddress(): boolean {
	const href = pageWindow()?.location?.href;
	if (!href) return false;
	try {
		return new URL(href).searchParams.has(FROM_OAUTH_QUERY_KEY);
	} catch {
		return false;
	}
}

/**
 * The step after a provider sign-in: when the callback left its flag (or the web flow its query
 * key), fetch the accounts the service linked and remember them for the sign-in page. Runs at
 * most once per sign-in; failures only cost the preview.
 */
export async function fetchProviderPreviewsOnce(): Promise<void> {
	const flagged = readItem('sessionStorage', PENDING_OAUTH_INFO_FETCH) === '1';
	const fromOAuth = fromOAuthInAddress();
	if (!flagged && !fromOAuth) return;
	// Consumed before the request, so a second call while it runs does not fetch again.
	removeItem('sessionStorage', PENDING_OAUTH_INFO_FETCH);
	if (fromOAuth) removeQueryKeys([FROM_OAUTH_QUERY_KEY]);

	const info = await call('/api/auth/oauth-info', serviceAnswer, { failure: 'No provider identities' });
	if (!info.ok) return;
	for (const provider of REMEMBERED_PROVIDERS) {
		const account = asPreview(provider, info.value[provider]);
		if (account) rememberProviderAccount(provider, account);
	}
}
