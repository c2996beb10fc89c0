/**
 * Business numbers: stored and searched as bare digits, shown in the groups people read them in
 * (an Australian business number "12 345 678 901", a company number "123 456 789").
 */

/** The number without spaces, dashes or dots, as it is stored and searched. */
export function cleanBusinessNumber(text: string | null | undefined): string {
	return (text ?? '').replace(/[\s.\-\u2010-\u2015]/g, '');
}

const GROUPS: Record<number, readonly number[]> = {
	11: [2, 3, 3, 3],
	9: [3, 3, 3]
};

/**
 * The number for display: an 11-digit or 9-digit number in its groups; anything else (another
 * country's form, letters) as it was given, trimmed. Nothing gives ''.
 */
export function formatBusinessNumber(text: string | null | undefined): string {
	const digits = cleanBusinessNumber(text);
	const groups = GROUPS[digits.length];
	if (!groups || !/^\d+$/.test(digits)) return (text ?? '').trim();
	const parts: string[] = [];
	let at = 0;
	for (const size of groups) {
		parts.push(digits.slice(at, at + size));
		at += size;
	}
	return parts.join(' ');
}
