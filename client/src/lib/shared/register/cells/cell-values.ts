/** The small rules the common cells share. */

export const AVATAR_PATH = '/api/settings/account/profile/avatar/';

/**
 * Where a person's avatar comes from: the stored avatar by its key, else the avatar address the
 * record carries, else none (the cell shows the initial).
 */
export function avatarAddress(storageKey: string | null | undefined, url: string | null | undefined): string | null {
	const key = storageKey?.trim();
	if (key) return AVATAR_PATH + encodeURIComponent(key);
	return url?.trim() || null;
}

/** The first letter of a name in upper case ('' for none). */
export function initialOf(name: string | null | undefined): string {
	const first = [...(name?.trim() ?? '')][0] ?? '';
	return first.toUpperCase();
}
