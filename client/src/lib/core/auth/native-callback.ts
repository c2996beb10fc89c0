/**
 * The service finishes a native provider sign-in in the system browser on "/auth/native-callback",
 * which hands the one-time token to the installed program through its URL scheme.
 */
import { cleanReturnPath } from './return-path';

export const DESKTOP_CALLBACK_LINK = 'mavoli://oauth-callback';
/** The mobile client registers its own scheme, so a phone's browser does not open the desktop program. */
export const MOBILE_CALLBACK_LINK = 'mavoli-mobile://oauth-callback';

export interface NativeCallbackLink {
	link: string;
	/** The cleaned return path, also where "Continue in browser" goes. */
	returnTo: string;
}

export function nativeCallbackLink(query: URLSearchParams): NativeCallbackLink {
	const returnTo = cleanReturnPath(query.get('returnTo'));
	const base = query.get('platform') === 'desktop' ? DESKTOP_CALLBACK_LINK : MOBILE_CALLBACK_LINK;
	const linkQuery = new URLSearchParams({ token: query.get('token') ?? '', returnTo });
	return { link: `${base}?${linkQuery.toString()}`, returnTo };
}
