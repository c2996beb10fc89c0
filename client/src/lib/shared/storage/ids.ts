/** Random ids for storage keys and upload entries. */

/** The 64-character URL-safe alphabet: letters, digits, "_" and "-". */
export const ID_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-';
export const ID_LENGTH = 21;

/**
 * 21 characters from a cryptographic random source. 256 is a multiple of 64, so taking the low six
 * bits of each random byte keeps every character equally likely.
 */
export function randomId(length = ID_LENGTH): string {
	const bytes = crypto.getRandomValues(new Uint8Array(length));
	let id = '';
	for (const byte of bytes) id += ID_ALPHABET[byte & 63];
	return id;
}
