/**
 * Base64 for bytes crossing the host bridge. Large bodies are encoded in slices: turning a whole
 * file into one argument list would overflow the call stack.
 */

// A multiple of 3, so each slice encodes without padding and the pieces can simply be joined.
const ENCODE_SLICE = 3 * 8192;

type WithNativeEncode = Uint8Array & { toBase64?: () => string };
type WithNativeDecode = typeof Uint8Array & { fromBase64?: (text: string) => Uint8Array };

export function bytesToBase64(bytes: Uint8Array): string {
	const nativeEncode = (bytes as WithNativeEncode).toBase64;
	if (typeof nativeEncode === 'function') return nativeEncode.call(bytes);
	const pieces: string[] = [];
	for (let start = 0; start < bytes.length; start += ENCODE_SLICE) {
		pieces.push(btoa(String.fromCharCode(...bytes.subarray(start, start + ENCODE_SLICE))));
	}
	return pieces.join('');
}

export function base64ToBytes(text: string): Uint8Array {
	const nativeDecode = (Uint8Array as WithNativeDecode).fromBase64;
	if (typeof nativeDecode === 'function') return nativeDecode(text);
	const binary = atob(text);
	const bytes = new Uint8Array(binary.length);
	for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
	return bytes;
}
