/**
 * Money as decimal text. Amounts arrive and leave as decimal strings and are rounded here in
 * decimal, half away from zero, so no binary floating point ever touches a value.
 */

export const SUPPORTED_CURRENCIES = [
	'AUD',
	'USD',
	'EUR',
	'GBP',
	'JPY',
	'INR',
	'KRW',
	'RUB',
	'THB',
	'VND',
	'TRY',
	'CAD',
	'NZD',
	'SGD'
] as const;

export type Currency = (typeof SUPPORTED_CURRENCIES)[number];

export const DEFAULT_CURRENCY: Currency = 'AUD';

export function supportedCurrency(code: string | null | undefined): Currency {
	const upper = (code ?? '').toUpperCase();
	return (SUPPORTED_CURRENCIES as readonly string[]).includes(upper) ? (upper as Currency) : DEFAULT_CURRENCY;
}

/**
 * What the value field keeps of typed text: digits and the first decimal point, in the order
 * typed. Anything else (currency signs, group separators, letters, a second point) is dropped.
 */
export function decimalInput(text: string): string {
	let seenPoint = false;
	let kept = '';
	for (const character of text) {
		if (character >= '0' && character <= '9') kept += character;
		else if (character === '.' && !seenPoint) {
			seenPoint = true;
			kept += character;
		}
	}
	return kept;
}

const DECIMAL = /^(-?)(\d*)(?:\.(\d*))?$/;

/** Adds one to a string of digits ("199" → "200", "9" → "10"). */
function incrementDigits(digits: string): string {
	const out = digits.split('');
	for (let i = out.length - 1; i >= 0; i -= 1) {
		if (out[i] === '9') out[i] = '0';
		else {
			out[i] = String(Number(out[i]) + 1);
			return out.join('');
		}
	}
	return '1' + out.join('');
}

/**
 * Rounds decimal text to `places` fraction digits, half away from zero. Returns null for text
 * that is not a plain decimal number. A value that rounds to zero loses its minus sign.
 */
export function roundDecimal(text: string, places: number): string | null {
	const match = DECIMAL.exec(text.trim());
	if (!match) return null;
	const [, sign = '', whole = '', fraction = ''] = match;
	if (whole === '' && fraction === '') return null;
	const padded = fraction.padEnd(places + 1, '0');
	let digits = (whole || '0') + padded.slice(0, places);
	if (padded.charAt(places) >= '5') digits = incrementDigits(digits);
	digits = digits.replace(/^0+(?=\d)/, '').padStart(places + 1, '0');
	const integerPart = digits.slice(0, digits.length - places);
	const fractionPart = digits.slice(digits.length - places);
	const isZero = /^0*$/.test(integerPart + fractionPart);
	const body = places > 0 ? `${integerPart}.${fractionPart}` : integerPart;
	return isZero ? body : sign + body;
}

function currencyFormat(currency: Currency): Intl.NumberFormat {
	return new Intl.NumberFormat('en-AU', { style: 'currency', currency });
}

/**
 * Australian-English currency text of decimal text, e.g. "1234.5" in AUD → "$1,234.50". Returns
 * null when the text is not a number.
 */
export function formatMoney(text: string | number | null | undefined, currencyCode?: string | null): string | null {
	if (text === null || text === undefined) return null;
	const currency = supportedCurrency(currencyCode);
	const format = currencyFormat(currency);
	const rounded = roundDecimal(String(text), format.resolvedOptions().maximumFractionDigits ?? 2);
	if (rounded === null) return null;
	// The rounded text already has the currency's digits, so the engine only groups and labels it;
	// a string argument is read as an exact decimal.
	return format.format(rounded as unknown as number);
}

/** True when decimal text is a number above zero. */
export function isPositiveDecimal(text: string): boolean {
	const match = DECIMAL.exec(text.trim());
	if (!match || match[1] === '-') return false;
	return /[1-9]/.test((match[2] ?? '') + (match[3] ?? ''));
}

/**
 * Decimal text as it is sent: a leading point gains a zero, a trailing point is dropped. Returns
 * null when there is no digit at all.
 */
export function normaliseDecimal(text: string): string | null {
	const kept = decimalInput(text);
	if (!/\d/.test(kept)) return null;
	const withWhole = kept.startsWith('.') ? `0${kept}` : kept;
	return withWhole.endsWith('.') ? withWhole.slice(0, -1) : withWhole;
}
