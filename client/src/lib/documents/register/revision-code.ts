/**
 * The revision a document gets next when it is superseded:
 * - digits only: the number plus one, keeping leading zeros ("9" → "10", "09" → "10", "007" → "008");
 * - capital letters only: a counter over A–Z ("A" → "B", "Z" → "AA", "AZ" → "BA", "ZZ" → "AAA");
 * - digits and one capital letter: the letter moves on, and "Z" wraps to "A" carrying into the
 *   number ("1A" → "1B", "2Z" → "3A");
 * - digits and several capital letters: the letters count like the capital-letters-only case
 *   ("1AB" → "1AC", "1AZ" → "1BA", "1ZZ" → "1AAA"); the number stays;
 * - anything else (lower case, letters before digits, punctuation, nothing): "A" is appended
 *   ("P02" → "P02A", "b" → "bA").
 * Surrounding spaces are ignored.
 */

/** The digits of a whole number plus one, as wide as before at least. */
function incrementDigits(digits: string): string {
	return (BigInt(digits) + 1n).toString().padStart(digits.length, '0');
}

/** Capital letters counted like digits whose values are A to Z. */
function incrementLetters(letters: string): string {
	const chars = [...letters];
	for (let i = chars.length - 1; i >= 0; i--) {
		if (chars[i] !== 'Z') {
			chars[i] = String.fromCharCode(chars[i]!.charCodeAt(0) + 1);
			return chars.join('');
		}
		chars[i] = 'A';
	}
	return `A${chars.join('')}`;
}

export function nextRevision(code: string): string {
	const revision = code.trim();
	if (/^[0-9]+$/.test(revision)) return incrementDigits(revision);
	if (/^[A-Z]+$/.test(revision)) return incrementLetters(revision);
	const mixed = /^([0-9]+)([A-Z]+)$/.exec(revision);
	if (mixed) {
		const [, digits, letters] = mixed as unknown as [string, string, string];
		if (letters.length > 1) return digits + incrementLetters(letters);
		return letters === 'Z' ? `${incrementDigits(digits)}A` : digits + incrementLetters(letters);
	}
	return `${revision}A`;
}
