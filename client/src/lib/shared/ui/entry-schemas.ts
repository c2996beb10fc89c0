/**
 * Form rules for the text of MoneyField and DateField: they turn what the field holds into the
 * value that is sent, or refuse it with the reason the field shows.
 */
import { z } from 'zod';
import { readTypedDate, TYPED_DATE_MESSAGES } from '$lib/shared/format/dates';
import { MONEY_PARSE_MESSAGES, parseMoney } from '$lib/shared/format/money';

/** A required amount: "1,234.5" becomes "1234.50". */
export function amountSchema(messages: { blank?: string } = {}) {
	return z.string().transform((text, context) => {
		const entry = parseMoney(text);
		if (entry.ok) return entry.amount;
		context.addIssue({ code: 'custom', message: entry.error === 'blank' && messages.blank ? messages.blank : MONEY_PARSE_MESSAGES[entry.error] });
		return z.NEVER;
	});
}

/** An optional calendar date: blank becomes null, a readable date its ISO text. */
export const optionalDateSchema = z.string().transform((text, context) => {
	const entry = readTypedDate(text);
	if (entry.ok) return entry.date;
	if (entry.error === 'blank') return null;
	context.addIssue({ code: 'custom', message: TYPED_DATE_MESSAGES[entry.error] });
	return z.NEVER;
});

export const END_BEFORE_START = 'End date cannot be before start date';
