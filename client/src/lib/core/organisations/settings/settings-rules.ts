/**
 * Form rules shared by the organisation and project settings and the wizards, on zod, so FormState
 * can show each field's first message. Values are what the fields hold; outputs are what is sent.
 */
import { z } from 'zod';
import { parseDate } from '$lib/shared/format/dates';
import { amountSchema, END_BEFORE_START, optionalDateSchema } from '$lib/shared/ui/entry-schemas';
import { isPositiveAmount } from '$lib/shared/format/money';
import { cleanBusinessNumber } from '$lib/shared/format/business-number';
import { businessNumberError, mailPrefixError, officeNameError, organisationNameError, projectNameError } from '../form-rules';

/** A text field checked by one of the existing rules (which answer a message or null). */
function checkedText(rule: (text: string) => string | null) {
	return z.string().superRefine((text, context) => {
		const message = rule(text);
		if (message) context.addIssue({ code: 'custom', message });
	});
}

const trimmed = (rule: (text: string) => string | null) => checkedText(rule).transform((text) => text.trim());
const optionalText = z.string().transform((text) => text.trim() || null);

export const VALUE_ABOVE_ZERO = 'Project value must be greater than zero.';

/** A project value: readable money above zero. */
export function projectValueSchema(blank = VALUE_ABOVE_ZERO) {
	return amountSchema({ blank }).refine((amount) => isPositiveAmount(amount), VALUE_ABOVE_ZERO);
}

function isoOrNull(value: unknown): string | null {
	return typeof value === 'string' && parseDate(value).ok ? value : null;
}

/**
 * The end date may not come before the start. Checked whatever else is wrong with the form, so the
 * message shows next to the dates at once.
 */
export function withDateOrder<Shape extends z.ZodRawShape>(shape: z.ZodObject<Shape>, start: string, end: string) {
	return shape.superRefine((values: Record<string, unknown>, context) => {
		const from = isoOrNull(values[start]);
		const to = isoOrNull(values[end]);
		if (from !== null && to !== null && to < from) context.addIssue({ code: 'custom', message: END_BEFORE_START, path: [end] });
	});
}

export const projectDatesShape = { start: optionalDateSchema, end: optionalDateSchema };

/** The project information card; without a value field for people the service shows no value to. */
export function projectInfoSchema(withValue: boolean) {
	return withDateOrder(
		z.object({
			name: trimmed((text) => projectNameError(text, 99)),
			projectValue: withValue ? projectValueSchema() : z.string().transform(() => undefined),
			projectCurrency: z.string(),
			projectCode: optionalText,
			description: optionalText,
			...projectDatesShape
		}),
		'start',
		'end'
	);
}

export const addressSchema = z.object({
	streetAddress1: z.string().transform((text) => text.trim()),
	city: z.string().transform((text) => text.trim()),
	state: z.string().transform((text) => text.trim()),
	postalCode: z.string().transform((text) => text.trim()),
	country: z.string().transform((text) => text.trim())
});

export const organisationInfoSchema = z.object({
	name: trimmed(organisationNameError),
	description: optionalText,
	businessNumber: checkedText(businessNumberError).transform((text) => cleanBusinessNumber(text) || null),
	discipline: optionalText
});

export const officeSchema = addressSchema.extend({ officeName: trimmed(officeNameError) });

export const mailPrefixSchema = z.object({ mailPrefix: checkedText(mailPrefixError).transform((text) => text.trim() || null) });
