/**
 * Reading an amount as a person types it. Group separators are allowed only where they group
 * thousands ("1,234.50"), a currency sign may lead, and at most two decimals are taken; anything
 * else ("1.234.5", "12,5", "1.234") is refused with a reason instead of being guessed at.
 */

export type MoneyEntry =
	| { ok: true; amount: string }
	| { ok: false; error: 'blank' | 'not_a_number' | 'too_many_decimals' };

const AMOUNT = /^(-?)\$?(-?)(\d{1,3}(?:,\d{3})+|\d*)(?:\.(\d*))?$/;

export function readAmount(text: string): MoneyEntry {
	const trimmed = text.trim().replace(/\s+/g, '');
	if (trimmed === '') return { ok: false, error: 'blank' };
	const match = AMOUNT.exec(trimmed);
	if (!match) return { ok: false, error: 'not_a_number' };
	const [, signBefore = '', signAfter = '', whole = '', fraction] = match;
	if (signBefore && signAfter) return { ok: false, error: 'not_a_number' };
	const digits = whole.replace(/,/g, '');
	if (digits === '' && (fraction === undefined || fraction === '')) return { ok: false, error: 'not_a_number' };
	if (fraction !== undefined && fraction.length > 2) return { ok: false, error: 'too_many_decimals' };
	const integer = (digits.replace(/^0+(?=\d)/, '') || '0');
	const amount = `${integer}.${(fraction ?? '').padEnd(2, '0')}`;
	const negative = (signBefore || signAfter) !== '' && /[1-9]/.test(amount);
	return { ok: true, amount: negative ? `-${amount}` : amount };
}

export const MONEY_ENTRY_MESSAGES: Record<Exclude<MoneyEntry, { ok: true }>['error'], string> = {
	blank: 'Enter an amount.',
	not_a_number: 'Enter an amount such as 1,234.50 (commas only between thousands).',
	too_many_decimals: 'Use no more than two decimal places.'
};
