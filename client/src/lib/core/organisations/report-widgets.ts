/**
 * Report widgets on the organisation overview: which reports' sections are pinned there, in which
 * order. The layout is stored as a list of card entries, each naming its report section.
 */
import { z } from 'zod';
import { isRecord } from '$lib/core/service';

export interface ReportWidgetTarget {
	reportId: string;
	sectionId: string | null;
	visualId: string | null;
	displayMode: 'table' | 'chart';
	title: string;
}

export interface WidgetEntry {
	cardId: string;
	visible: boolean;
	order: number;
	reportWidget: ReportWidgetTarget;
}

const reportSectionSummary = z.looseObject({
	id: z.string(),
	title: z.string().nullish(),
	mode: z.string().nullish(),
	columns: z.array(z.looseObject({ key: z.string(), label: z.string().nullish(), visible: z.boolean().optional() })).optional()
});
export type ReportSectionSummary = z.infer<typeof reportSectionSummary>;

const reportSummary = z.looseObject({
	id: z.string(),
	name: z.string(),
	description: z.string().nullish(),
	sections: z.array(reportSectionSummary).optional()
});
export type ReportSummary = z.infer<typeof reportSummary>;

/** The organisation's reports, listed as `data` or as `reports`. */
export const reportList = z
	.looseObject({ data: z.array(reportSummary).optional(), reports: z.array(reportSummary).optional() })
	.transform((answer) => answer.data ?? answer.reports ?? []);

/** A report's rows as its data operation answers them (read by `widgetTable`). */
export const reportData = z.looseObject({ data: z.unknown() }).transform((answer) => answer.data ?? null);

function asWidget(value: unknown, index: number): WidgetEntry | null {
	if (!isRecord(value) || !isRecord(value.reportWidget)) return null;
	const target = value.reportWidget;
	if (typeof target.reportId !== 'string' || target.reportId === '') return null;
	return {
		cardId: typeof value.cardId === 'string' ? value.cardId : `report-widget-${index}`,
		visible: value.visible !== false,
		order: typeof value.order === 'number' ? value.order : index,
		reportWidget: {
			reportId: target.reportId,
			sectionId: typeof target.sectionId === 'string' ? target.sectionId : null,
			visualId: typeof target.visualId === 'string' ? target.visualId : null,
			displayMode: target.displayMode === 'chart' ? 'chart' : 'table',
			title: typeof target.title === 'string' ? target.title : ''
		}
	};
}

/** The widgets of a stored layout (a list, or an object holding it under `layout`), in order. */
export function widgetsOf(stored: unknown): WidgetEntry[] {
	const list = Array.isArray(stored) ? stored : isRecord(stored) && Array.isArray(stored.layout) ? stored.layout : [];
	return list
		.map(asWidget)
		.filter((entry): entry is WidgetEntry => entry !== null)
		.sort((a, b) => a.order - b.order);
}

function renumbered(entries: readonly WidgetEntry[]): WidgetEntry[] {
	return entries.map((entry, order) => ({ ...entry, order }));
}

export function addWidget(
	entries: readonly WidgetEntry[],
	report: ReportSummary,
	sectionId: string | null,
	makeId: () => string = () => crypto.randomUUID()
): WidgetEntry[] {
	const section = report.sections?.find((candidate) => candidate.id === sectionId);
	const title = section?.title ? `${report.name} — ${section.title}` : report.name;
	return renumbered([
		...entries,
		{
			cardId: `report-widget-${makeId()}`,
			visible: true,
			order: entries.length,
			reportWidget: { reportId: report.id, sectionId, visualId: null, displayMode: 'table', title }
		}
	]);
}

export function removeWidget(entries: readonly WidgetEntry[], cardId: string): WidgetEntry[] {
	return renumbered(entries.filter((entry) => entry.cardId !== cardId));
}

export function moveWidget(entries: readonly WidgetEntry[], cardId: string, step: -1 | 1): WidgetEntry[] {
	const from = entries.findIndex((entry) => entry.cardId === cardId);
	const to = from + step;
	if (from < 0 || to < 0 || to >= entries.length) return [...entries];
	const next = [...entries];
	[next[from], next[to]] = [next[to] as WidgetEntry, next[from] as WidgetEntry];
	return renumbered(next);
}

export interface WidgetTable {
	columns: { key: string; label: string }[];
	rows: Record<string, unknown>[];
	totalCount: number;
}

/**
 * The rows of a widget's section as a small table: the section's visible columns when the report
 * definition names them, else the keys of the first row.
 */
export function widgetTable(
	runResult: unknown,
	report: ReportSummary | undefined,
	sectionId: string | null,
	maxRows = 5
): WidgetTable | null {
	const sections = isRecord(runResult) && isRecord(runResult.sections) ? runResult.sections : null;
	if (!sections) return null;
	const key = sectionId ?? report?.sections?.[0]?.id ?? Object.keys(sections)[0];
	const section = key ? sections[key] : undefined;
	if (!isRecord(section) || !Array.isArray(section.rows)) return null;
	const rows = section.rows.filter(isRecord);
	const definition = report?.sections?.find((candidate) => candidate.id === key);
	const named = (definition?.columns ?? []).filter((column) => column.visible !== false);
	const columns =
		named.length > 0
			? named.map((column) => ({ key: column.key, label: column.label || column.key }))
			: Object.keys(rows[0] ?? {}).map((column) => ({ key: column, label: column }));
	return {
		columns: columns.slice(0, 5),
		rows: rows.slice(0, maxRows),
		totalCount: typeof section.totalCount === 'number' ? section.totalCount : rows.length
	};
}

/** A cell value as text: nothing for null, "Yes"/"No" for booleans, JSON for anything nested. */
export function cellText(value: unknown): string {
	if (value === null || value === undefined) return '';
	if (typeof value === 'boolean') return value ? 'Yes' : 'No';
	if (typeof value === 'object') return JSON.stringify(value);
	return String(value);
}
