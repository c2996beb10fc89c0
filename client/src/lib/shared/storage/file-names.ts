/** File names as they go into storage keys. */

/** Characters that never survive into a key (besides white space). */
const REPLACED = /[#%&{}\\<>*?/$!'":@+`|=]/g;

/**
 * The name with every run of white space and each reserved character turned into "-", and runs of
 * "-" folded into one: "Site Plan #3 (rev A).pdf" -> "Site-Plan-3-(rev-A).pdf".
 */
export function sanitiseFileName(name: string): string {
	return name.replace(/\s+/g, '-').replace(REPLACED, '-').replace(/-+/g, '-');
}

/**
 * The text after the last "." of the name, or "" when it has none ("archive", "notes."). Kept only
 * when it is safe inside a key, so a dot in a folder-like name never smuggles a path in.
 */
export function fileExtension(name: string): string {
	const dot = name.lastIndexOf('.');
	if (dot < 0) return '';
	const extension = name.slice(dot + 1);
	return /^[A-Za-z0-9_-]+$/.test(extension) ? extension : '';
}

/** ".ext" when the name has an extension, else "": the one rule every "{id}.{ext}" key follows. */
export function extensionSuffix(name: string): string {
	const extension = fileExtension(name);
	return extension ? `.${extension}` : '';
}

/**
 * The file name an answer's Content-Disposition suggests (filename* before filename), made safe to
 * save: no folders, no control characters, never empty or a dot name. `fallback` when there is none.
 */
export function dispositionFileName(header: string | null | undefined, fallback: string): string {
	let name = '';
	if (header) {
		const extended = /filename\*\s*=\s*([^;]+)/i.exec(header);
		if (extended) {
			const value = extended[1]!.trim().replace(/^"(.*)"$/, '$1');
			const quote = value.indexOf("''");
			try {
				name = decodeURIComponent(quote >= 0 ? value.slice(quote + 2) : value);
			} catch {
				name = '';
			}
		}
		if (!name) {
			const plain = /filename\s*=\s*("((?:[^"\\]|\\.)*)"|[^;]+)/i.exec(header);
			if (plain) name = (plain[2] !== undefined ? plain[2].replace(/\\(.)/g, '$1') : plain[1]!).trim();
		}
	}
	return cleanSavedName(name) || cleanSavedName(fallback) || 'download';
}

function cleanSavedName(name: string): string {
	// eslint-disable-next-line no-control-regex
	const base = name.replace(/[\u0000-\u001f\u007f]/g, '').split(/[/\\]/).pop() ?? '';
	const trimmed = base.trim();
	return trimmed === '.' || trimmed === '..' ? '' : trimmed;
}
