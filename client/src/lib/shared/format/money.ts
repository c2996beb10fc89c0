/**
 * Money as exact decimals. Amounts arrive and leave as decimal texts and every sum, product and
 * percentage is worked in decimal (big.js), rounded to cents half away from zero, so no binary
 * floating point ever touches a value. Shown as Australian-English currency text.
 */
import Big from 'big.js';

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

/** The record's currency when it is one the platform supports, else AUD. */
export function supportedCurrency(code: string | null | undefined): Currency {
	const upper = (code ?? '').trim().toUpperCase();
	return (SUPPORTED_CURRENCIES as readonly string[]).includes(upper) ? (upper as Currency) : DEFAULT_CURRENCY;
}

/** An amount: decimal text as the service sends it, a number, or a worked value. */
export type Amount = string | number | Big;

const PLAIN_DECIMAL = /^-?(\d+\.?\d*|\.\d+)$/;
const ROUND_HALF_AWAY_FROM_ZERO = 1;
const CENTS = 2;

/** The exact value of an amount, or null for anything that is not a plain decimal number. */
export function decimalOf(value: Amount | null | undefined): Big | null {
	if (value instanceof Big) return value;
	if (typeof value === 'number') return Number.isFinite(value) ? new Big(value) : null;
	if (typeof value !== 'string') return null;
	const text = value.trim();
	return PLAIN_DECIMAL.test(text) ? new Big(text) : null;
}

function requireDecimal(value: Amount): Big {
	const decimal = decimalOf(value);
	if (decimal === null) throw new RangeError(`Not an amount: ${String(value)}`);
	return decimal;
}

/** Decimal text at two places, half away from zero; an amount that rounds to nothing has no sign. */
function centsText(value: Big): string {
	const rounded = value.round(CENTS, ROUND_HALF_AWAY_FROM_ZERO);
	return rounded.eq(0) ? (0).toFixed(CENTS) : rounded.toFixed(CENTS);
}

/** Rounds to cents: "2.345" → "2.35", "-0.004" → "0.00". Throws on text that is not a number. */
export function roundMoney(value: Amount): string {
	return centsText(requireDecimal(value));
}

/** The exact total of the amounts, in cents. */
export function sumMoney(amounts: readonly Amount[]): string {
	return centsText(amounts.reduce<Big>((total, amount) => total.plus(requireDecimal(amount)), new Big(0)));
}

/** An amount times a factor (a quantity or a rate), in cents. */
export function multiplyMoney(amount: Amount, factor: Amount): string {
	return centsText(requireDecimal(amount).times(requireDecimal(factor)));
}

/** `percent` per cent of an amount, in cents: 50 % of 10.05 is 5.03. */
export function percentageOf(amount: Amount, percent: Amount): string {
	return centsText(requireDecimal(amount).times(requireDecimal(percent)).div(100));
}

export type MoneyParseError = 'blank' | 'not_a_number' | 'too_many_decimals';
export type MoneyParse = { ok: true; amount: string } | { ok: false; error: MoneyParseError };

// A currency sign may lead; commas only where they group thousands; at most one minus sign.
const TYPED_AMOUNT = /^(-?)\$?(-?)(\d{1,3}(?:,\d{3})+|\d*)(?:\.(\d*))?$/;

/**
 * Reads an amount as a person types it ("1,234.50", "$42", "-15.2", ".5") into decimal text at two
 * places. Anything that could be read two ways ("1.234.5", "12,5") or carries more than cents is
 * refused with the reason instead of being guessed at.
 */
export function parseMoney(text: string): MoneyParse {
	const trimmed = text.trim().replace(/\s+/g, '');
	if (trimmed === '') return { ok: false, error: 'blank' };
	const match = TYPED_AMOUNT.exec(trimmed);
	if (!match) return { ok: false, error: 'not_a_number' };
	const [, signBefore = '', signAfter = '', whole = '', fraction] = match;
	if (signBefore && signAfter) return { ok: false, error: 'not_a_number' };
	const digits = whole.replace(/,/g, '');
	if (digits === '' && !fraction) return { ok: false, error: 'not_a_number' };
	if (fraction !== undefined && fraction.length > CENTS) return { ok: false, error: 'too_many_decimals' };
	const value = new Big(`${digits || '0'}.${fraction || '0'}`);
	return { ok: true, amount: centsText(signBefore || signAfter ? value.neg() : value) };
}

export const MONEY_PARSE_MESSAGES: Record<MoneyParseError, string> = {
	blank: 'Enter an amount.',
	not_a_number: 'Enter an amount such as 1,234.50 (commas only between thousands).',
	too_many_decimals: 'Use no more than two decimal places.'
};

const currencyFormats = new Map<Currency, Intl.NumberFormat>();

function currencyFormat(currency: Currency): Intl.NumberFormat {
	let format = currencyFormats.get(currency);
	if (!format) {
		format = new Intl.NumberFormat('en-AU', {
			style: 'currency',
			currency,
			minimumFractionDigits: CENTS,
			maximumFractionDigits: CENTS
		});
		currencyFormats.set(currency, format);
	}
	return format;
}

/**
 * Australian-English currency text with two decimals, e.g. "1234.5" in AUD → "$1,234.50"; an
 * unsupported currency is shown as AUD. Null when the value is not a number.
 */
export function formatMoney(value: Amount | null | undefined, currencyCode?: string | null): string | null {
	const decimal = decimalOf(value);
	if (decimal === null) return null;
	// The text is already rounded, so the engine only groups and labels it; a string argument is
	// read as an exact decimal, never through a binary float.
	return currencyFormat(supportedCurrency(currencyCode)).format(centsText(decimal) as unknown as number);
}

/** True when the value is a number above zero. */
export function isPositiveAmount(value: Amount | null | undefined): boolean {
	return decimalOf(value)?.gt(0) ?? false;
}
