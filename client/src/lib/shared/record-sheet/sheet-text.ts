/**
 * The text rules every record sheet shares: the dash for an empty value, check results, and the
 * file name with its UTC date and sanitised parts.
 */

/** What an empty value prints as. */
export const EMPTY = '—';

export type SheetValue = string | number | null | undefined;

/** A value as it prints, or null when there is nothing to print. */
export function presentText(value: SheetValue): string | null {
	if (value === null || value === undefined) return null;
	const text = typeof value === 'number' ? (Number.isFinite(value) ? String(value) : '') : value.trim();
	return text === '' ? null : text;
}

/** A value, or "—" when empty. */
export function orDash(value: SheetValue): string {
	return presentText(value) ?? EMPTY;
}

const RESULTS: Record<string, string> = { pass: 'Pass', fail: 'Fail', na: 'N/A', 'n/a': 'N/A', n_a: 'N/A' };

/** A check result: "Pass", "Fail", "N/A", "—" when there is none; an unknown stored result prints as stored. */
export function resultText(result: SheetValue): string {
	const text = presentText(result);
	if (text === null) return EMPTY;
	return RESULTS[text.toLowerCase()] ?? text;
}

/** Today's date in UTC as YYYY-MM-DD (a sheet made just after local midnight east of UTC carries the day before). */
export function utcDate(now: Date): string {
	return now.toISOString().slice(0, 10);
}

/** Every character outside A–Z, a–z and 0–9 (and, when kept, the hyphen) becomes "_". */
export function sanitiseName(text: string, keepHyphen = false): string {
	return text.replace(keepHyphen ? /[^A-Za-z0-9-]/g : /[^A-Za-z0-9]/g, '_');
}

/** "{prefix}_{name}_{YYYY-MM-DD}.pdf"; `name` is used as given (sanitise it first where the sheet says so). */
export function sheetFileName(prefix: string, name: string, now: Date): string {
	return `${prefix}_${name}_${utcDate(now)}.pdf`;
}
