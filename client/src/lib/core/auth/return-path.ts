/**
 * Return paths arrive from outside: the sign-in page's address, the service's provider flow and
 * `mavoli://oauth-callback` links that anyone can craft. Before the window is sent anywhere, the
 * path must stay inside this interface; anything else becomes the root path.
 */

export const ROOT_PATH = '/';

/** Schemes that would run or embed content instead of opening a page of ours. */
const SCRIPT_SCHEME = /^(?:javascript|data|vbscript):/i;

/**
 * URL parsers drop tabs and line breaks anywhere in an address ("/\t/x" reads as "//x"), and no
 * path of ours contains a control character, so any of them rejects the path.
 */
// eslint-disable-next-line no-control-regex -- matching control characters is the point here
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f]/;

/** A stand-in origin: a path that resolves to any other origin would leave the interface. */
const PROBE_ORIGIN = 'https://return-path.invalid';

function leavesTheInterface(path: string): boolean {
	try {
		return new URL(path, PROBE_ORIGIN).origin !== PROBE_ORIGIN;
	} catch {
		return true;
	}
}

/**
 * `value` when it is a path inside this interface, else "/". A path must begin with one "/"
 * (not "//" and not "/\", which browsers read as "//"), and what follows the leading slashes must
 * not name a script scheme in any letter case.
 */
export function cleanReturnPath(value: string | null | undefined): string {
	if (typeof value !== 'string' || !value.startsWith('/')) return ROOT_PATH;
	if (value.startsWith('//') || value.startsWith('/\\')) return ROOT_PATH;
	if (CONTROL_CHARACTER.test(value)) return ROOT_PATH;
	const afterSlashes = value.replace(/^[/\\]+/, '');
	if (SCRIPT_SCHEME.test(afterSlashes)) return ROOT_PATH;
	if (leavesTheInterface(value)) return ROOT_PATH;
	return value;
}
