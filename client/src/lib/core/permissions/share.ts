/**
 * The share figure on a template card: how much of the permission catalogue the template grants,
 * as a whole percentage.
 */

export interface TemplateGrant {
	templateId: string;
	templateName?: string;
	value: boolean;
}

/** One permission of the project permissions page, with each template's grant of it. */
export interface PermissionRow {
	id: string;
	templates: TemplateGrant[];
}

function wholePercent(value: number): number {
	return Number.isFinite(value) ? Math.round(value) : 0;
}

/** The rounded percentage of rows the template grants; no rows at all is 0, never NaN. */
export function templateShare(rows: readonly PermissionRow[], templateId: string): number {
	if (rows.length === 0) return 0;
	const granted = rows.filter((row) =>
		(row.templates ?? []).some((grant) => grant.templateId === templateId && grant.value === true)
	).length;
	return wholePercent((granted / rows.length) * 100);
}

/**
 * The share the service computed (`templatePercentages`, template id -> percentage). Anything
 * missing or not a number reads as 0 so the card never shows "NaN %".
 */
export function shareFromPercentages(percentages: unknown, templateId: string): number {
	if (typeof percentages !== 'object' || percentages === null) return 0;
	if (!Object.hasOwn(percentages, templateId)) return 0;
	const value: unknown = (percentages as Record<string, unknown>)[templateId];
	const number = typeof value === 'string' ? Number.parseFloat(value) : value;
	return typeof number === 'number' ? wholePercent(number) : 0;
}
