/**
 * Whether the sidebar is open, kept in a cookie for a week so the next start looks the same.
 */

export const SIDEBAR_COOKIE = 'sidebar:state';
export const SIDEBAR_COOKIE_MAX_AGE = 60 * 60 * 24 * 7;

/** The open state a cookie string records; open when it records nothing. */
export function sidebarOpenFromCookies(cookies: string): boolean {
	for (const part of cookies.split(';')) {
		const [name, ...value] = part.trim().split('=');
		if (name === SIDEBAR_COOKIE) return value.join('=') !== 'false';
	}
	return true;
}

export function sidebarCookie(open: boolean): string {
	return `${SIDEBAR_COOKIE}=${open}; path=/; max-age=${SIDEBAR_COOKIE_MAX_AGE}`;
}

export function readSidebarOpen(): boolean {
	try {
		return sidebarOpenFromCookies(document.cookie);
	} catch {
		return true;
	}
}

export function storeSidebarOpen(open: boolean): void {
	try {
		document.cookie = sidebarCookie(open);
	} catch {
		// Only the next start forgets the choice.
	}
}
