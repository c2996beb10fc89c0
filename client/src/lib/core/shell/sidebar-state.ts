/**
 * Whether the sidebar is open, kept in a cookie for a week so the next start looks the same. The
 * desktop window's own app:// pages get no cookie jar from the web view, so the choice is also
 * kept in local storage, which is read when there is no cookie to read.
 */

export const SIDEBAR_COOKIE = 'sidebar:state';
export const SIDEBAR_COOKIE_MAX_AGE = 60 * 60 * 24 * 7;
export const SIDEBAR_STORAGE_KEY = SIDEBAR_COOKIE;

/** The open state a cookie string records, or null when it records none. */
export function sidebarStateFromCookies(cookies: string): boolean | null {
	for (const part of cookies.split(';')) {
		const [name, ...value] = part.trim().split('=');
		if (name === SIDEBAR_COOKIE) return value.join('=') !== 'false';
	}
	return null;
}

export function sidebarCookie(open: boolean): string {
	return `${SIDEBAR_COOKIE}=${open}; path=/; max-age=${SIDEBAR_COOKIE_MAX_AGE}`;
}

type SidebarDocument = Pick<Document, 'cookie'>;
type SidebarStorage = Pick<Storage, 'getItem' | 'setItem'>;

function defaultDocument(): SidebarDocument | null {
	return typeof document === 'undefined' ? null : document;
}

function defaultStorage(): SidebarStorage | null {
	try {
		return typeof localStorage === 'undefined' ? null : localStorage;
	} catch {
		return null;
	}
}

/** The cookie's state, else the stored one, else open. */
export function readSidebarOpen(
	doc: SidebarDocument | null = defaultDocument(),
	storage: SidebarStorage | null = defaultStorage()
): boolean {
	try {
		const fromCookie = doc ? sidebarStateFromCookies(doc.cookie) : null;
		if (fromCookie !== null) return fromCookie;
		return storage?.getItem(SIDEBAR_STORAGE_KEY) !== 'false';
	} catch {
		return true;
	}
}

export function storeSidebarOpen(
	open: boolean,
	doc: SidebarDocument | null = defaultDocument(),
	storage: SidebarStorage | null = defaultStorage()
): void {
	try {
		if (doc) doc.cookie = sidebarCookie(open);
	} catch {
		// The stored copy below still carries the choice.
	}
	try {
		storage?.setItem(SIDEBAR_STORAGE_KEY, String(open));
	} catch {
		// Only the next start forgets the choice.
	}
}
