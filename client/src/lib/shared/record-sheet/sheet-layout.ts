/**
 * The common one-page layout of the record sheets, as data: a sheet is a heading and sections,
 * and each section becomes one grid table. Drawing (jsPDF and its table plug-in) lives in
 * `record-sheet-pdf.ts`; everything here is plain and tested.
 */
import { EMPTY, orDash, presentText, resultText, type SheetValue } from './sheet-text';

/** A4 portrait in millimetres. */
export const PAGE_WIDTH = 210;
export const MARGIN = 14;
/** The record's QR code at the top right, 25 mm square. */
export const QR_SIZE = 25;
export const QR_X = PAGE_WIDTH - MARGIN - QR_SIZE;
/** The QR image for a sheet: 80 px wide with a one-module quiet zone. */
export const SHEET_QR_OPTIONS = { width: 80, margin: 1, color: { dark: '#000000', light: '#ffffff' } } as const;

export const HEADING_FILL: Rgb = [51, 51, 51];
export const GROUP_FILL: Rgb = [230, 230, 230];
export const KEY_WIDTH = 45;
export const RESULT_WIDTH = 25;
const SPACE_AFTER_TABLE = 6;

export type Rgb = [number, number, number];

export interface KeyValueRow {
	label: string;
	value: SheetValue;
	/** Left out when the value is empty (otherwise an empty value prints as "—"). */
	ifSet?: boolean;
}

export interface KeyValueSection {
	kind: 'key-value';
	title: string;
	rows: KeyValueRow[];
	/** The bold key column's width in millimetres (45 unless the sheet says otherwise). */
	keyWidth?: number;
}

export interface TableSection {
	kind: 'table';
	title: string;
	/** Column headings, drawn as a second heading row. */
	headings?: string[];
	rows: SheetValue[][];
	/** Column widths in millimetres by column index. */
	widths?: Record<number, number>;
	boldColumns?: number[];
	cellPadding?: number;
	fontSize?: number;
}

export interface ChecklistItem {
	label: string;
	result: SheetValue;
	notes?: SheetValue;
}

export interface ChecklistSection {
	kind: 'checklist';
	title: string;
	groups: { name: string; items: ChecklistItem[] }[];
	/** Adds a Notes column after the result. */
	withNotes?: boolean;
}

export type SheetSection = KeyValueSection | TableSection | ChecklistSection;

export interface RecordSheet {
	title: string;
	subtitle?: string | null;
	/** The sub-title's font size (the body size when not given). */
	subtitleSize?: number;
	/** How far the running position moves after the title, after the sub-title and then before the first table. */
	advance: { afterTitle: number; afterSubtitle: number; beforeSections?: number };
	/** The record's absolute link, drawn as the QR code. */
	link?: string | null;
	sections: SheetSection[];
}

export interface TableCell {
	content: string;
	colSpan?: number;
	styles?: { fillColor?: Rgb; textColor?: number; fontStyle?: 'bold' | 'normal'; halign?: 'left' | 'center' };
}

export interface ColumnStyle {
	cellWidth?: number;
	fontStyle?: 'bold';
	halign?: 'center';
}

/** One section as a grid table: heading rows, body rows and per-column styles. */
export interface SheetTable {
	head: TableCell[][];
	body: TableCell[][];
	columnStyles: Record<number, ColumnStyle>;
	cellPadding: number;
	fontSize: number;
}

function titleRow(title: string, columns: number): TableCell[] {
	return [{ content: title, colSpan: columns, styles: { fillColor: HEADING_FILL, textColor: 255, fontStyle: 'bold' } }];
}

function headingRow(headings: string[]): TableCell[] {
	return headings.map((content) => ({ content, styles: { fillColor: HEADING_FILL, textColor: 255, fontStyle: 'bold' } }));
}

const cell = (content: string): TableCell => ({ content });

/** The section as a table, or null when it has nothing to show (a section is drawn only "if any"). */
export function sectionTable(section: SheetSection): SheetTable | null {
	const base = { cellPadding: 3, fontSize: 9 };
	if (section.kind === 'key-value') {
		const rows = section.rows.flatMap((row) => {
			const text = presentText(row.value);
			if (text === null && row.ifSet) return [];
			return [[cell(row.label), cell(text ?? EMPTY)]];
		});
		if (rows.length === 0) return null;
		return {
			...base,
			head: [titleRow(section.title, 2)],
			body: rows,
			columnStyles: { 0: { cellWidth: section.keyWidth ?? KEY_WIDTH, fontStyle: 'bold' } }
		};
	}
	if (section.kind === 'table') {
		if (section.rows.length === 0) return null;
		const columns = Math.max(section.headings?.length ?? 0, ...section.rows.map((row) => row.length), 1);
		const columnStyles: Record<number, ColumnStyle> = {};
		for (const [index, width] of Object.entries(section.widths ?? {})) columnStyles[Number(index)] = { cellWidth: width };
		for (const index of section.boldColumns ?? []) columnStyles[index] = { ...columnStyles[index], fontStyle: 'bold' };
		const head = [titleRow(section.title, columns)];
		if (section.headings?.length) head.push(headingRow(section.headings));
		return {
			cellPadding: section.cellPadding ?? base.cellPadding,
			fontSize: section.fontSize ?? base.fontSize,
			head,
			body: section.rows.map((row) => Array.from({ length: columns }, (_, index) => cell(orDash(row[index])))),
			columnStyles
		};
	}
	const groups = section.groups.filter((group) => group.items.length > 0);
	if (groups.length === 0) return null;
	const headings = section.withNotes ? ['Item', 'Result', 'Notes'] : ['Item', 'Result'];
	const body: TableCell[][] = [];
	for (const group of groups) {
		body.push([{ content: group.name, colSpan: headings.length, styles: { fillColor: GROUP_FILL, fontStyle: 'bold' } }]);
		for (const item of group.items) {
			const row = [cell(orDash(item.label)), cell(resultText(item.result))];
			if (section.withNotes) row.push(cell(presentText(item.notes) ?? ''));
			body.push(row);
		}
	}
	return {
		...base,
		head: [titleRow(section.title, headings.length), headingRow(headings)],
		body,
		columnStyles: { 1: { cellWidth: RESULT_WIDTH, halign: 'center' } }
	};
}

/** A text the heading draws: font, size, grey and where. */
export interface SheetText {
	text: string;
	x: number;
	y: number;
	size: number;
	bold: boolean;
	grey: number;
}

/** The title and sub-title and where the first table starts. */
export function sheetHeading(sheet: RecordSheet, bodySize = 10): { texts: SheetText[]; startY: number } {
	let y = MARGIN;
	const texts: SheetText[] = [{ text: sheet.title, x: MARGIN, y: y + 7, size: 18, bold: true, grey: 0 }];
	y += sheet.advance.afterTitle;
	const subtitle = presentText(sheet.subtitle);
	if (subtitle !== null) {
		texts.push({ text: subtitle, x: MARGIN, y: y + 4, size: sheet.subtitleSize ?? bodySize, bold: false, grey: 100 });
		y += sheet.advance.afterSubtitle;
	}
	y += sheet.advance.beforeSections ?? 0;
	return { texts, startY: y };
}

/** Where the next table starts after one that ended at `finalY`. */
export function nextTableY(finalY: number): number {
	return finalY + SPACE_AFTER_TABLE;
}
