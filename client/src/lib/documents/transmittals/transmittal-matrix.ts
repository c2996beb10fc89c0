/**
 * The transmittals register's rules that are not drawing: the page data's shape, the address keys of its
 * filters, header dates, the summary line, the empty texts and which columns of a wide matrix are drawn.
 */
import { z } from 'zod';
import { visibleSlice, type RowSlice } from '$lib/shared/register/row-window';

const named = z.object({ id: z.string(), name: z.string() });

export const transmittalsAnswerSchema = z.looseObject({
	availableOrganisations: z.array(named),
	selectedOrganisationId: z.string().nullable(),
	organisationName: z.string(),
	mailTypes: z.array(named),
	selectedMailTypes: z.array(z.string()),
	mailNumbers: z.array(z.string()),
	mailNumbersInfo: z.array(
		z.object({ mailNumber: z.string(), mailId: z.string().nullish(), dateCreated: z.string().nullish() })
	),
	transmittals: z.array(
		z.object({
			documentNumber: z.string(),
			title: z.string(),
			revisions: z.record(z.string(), z.object({ revision: z.string(), documentId: z.string().nullish() }))
		})
	)
});

export type TransmittalsData = z.output<typeof transmittalsAnswerSchema>;
export type TransmittalRow = TransmittalsData['transmittals'][number];

export const EMPTY_TRANSMITTALS: TransmittalsData = {
	availableOrganisations: [],
	selectedOrganisationId: null,
	organisationName: '',
	mailTypes: [],
	selectedMailTypes: [],
	mailNumbers: [],
	mailNumbersInfo: [],
	transmittals: []
};

/** The service's address of the page data, with the page address's filters passed on when present. */
export function transmittalsDataPath(organisationId: string, projectId: string, search: URLSearchParams): string {
	const query = new URLSearchParams();
	const organisation = search.get('organisation');
	const mailTypes = search.get('mailTypes');
	if (organisation) query.set('organisation', organisation);
	if (mailTypes) query.set('mailTypes', mailTypes);
	const text = query.toString();
	const part = encodeURIComponent;
	return `/api/project/${part(organisationId)}/${part(projectId)}/documents/transmittals${text ? `?${text}` : ''}`;
}

/** The page address's query after a filter change: `organisation` set or removed, `mailTypes` joined by commas (removed when empty). */
export function filterSearch(
	current: URLSearchParams,
	change: { organisation?: string | null; mailTypes?: readonly string[] }
): string {
	const next = new URLSearchParams(current);
	if (change.organisation !== undefined) {
		if (change.organisation) next.set('organisation', change.organisation);
		else next.delete('organisation');
	}
	if (change.mailTypes !== undefined) {
		if (change.mailTypes.length > 0) next.set('mailTypes', change.mailTypes.join(','));
		else next.delete('mailTypes');
	}
	const text = next.toString();
	return text ? `?${text}` : '';
}

/** The filter with `id` switched on or off, in the order the types were chosen. */
export function toggleMailType(selected: readonly string[], id: string): string[] {
	return selected.includes(id) ? selected.filter((s) => s !== id) : [...selected, id];
}

/** The mail-type trigger: "All Mail Types", the one type's name, or "{n} selected". */
export function mailTypeTriggerText(selected: readonly string[], types: readonly { id: string; name: string }[]): string {
	if (selected.length === 0) return 'All Mail Types';
	if (selected.length === 1) return types.find((t) => t.id === selected[0])?.name ?? '1 selected';
	return `${selected.length} selected`;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** A column's date as "05-Mar-2025" in the user's zone; "—" when the date is unknown or unreadable (never today's). */
export function headerDate(value: string | null | undefined): string {
	if (!value) return '—';
	const date = new Date(value);
	if (Number.isNaN(date.getTime())) return '—';
	return `${String(date.getDate()).padStart(2, '0')}-${MONTHS[date.getMonth()]}-${date.getFullYear()}`;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** "Showing {n} document{s} across {m} mail item{s} for {organisation}." with the active filter's names. */
export function summaryText(data: TransmittalsData): string {
	const names = data.selectedMailTypes
		.map((id) => data.mailTypes.find((t) => t.id === id)?.name)
		.filter((name): name is string => Boolean(name));
	const filter = names.length > 0 ? ` (filtered by ${names.join(', ')})` : '';
	return `Showing ${plural(data.transmittals.length, 'document')} across ${plural(data.mailNumbers.length, 'mail item')} for ${data.organisationName}${filter}.`;
}

export type MatrixState =
	| { kind: 'no-organisations'; title: string; text: string }
	| { kind: 'choose'; text: string }
	| { kind: 'no-transmittals'; title: string; text: string }
	| { kind: 'matrix' };

/** What the page shows under its filters. */
export function matrixState(data: TransmittalsData): MatrixState {
	if (data.selectedOrganisationId) {
		if (data.transmittals.length === 0)
			return {
				kind: 'no-transmittals',
				title: 'No Transmittals Found',
				text: `No documents have been sent in mail items for ${data.organisationName} yet.`
			};
		return { kind: 'matrix' };
	}
	if (data.availableOrganisations.length === 0)
		return { kind: 'no-organisations', title: 'No Organisations Found', text: 'No organisations have documents in this project yet.' };
	return { kind: 'choose', text: 'Choose an organisation to view their document transmittals.' };
}

/** The mail id of each column, by mail number. */
export function columnInfo(data: TransmittalsData): { mailNumber: string; mailId: string | null; date: string }[] {
	const info = new Map(data.mailNumbersInfo.map((i) => [i.mailNumber, i]));
	return data.mailNumbers.map((mailNumber) => {
		const found = info.get(mailNumber);
		return { mailNumber, mailId: found?.mailId ?? null, date: headerDate(found?.dateCreated) };
	});
}

/** Width of a mail column in pixels (the markup fixes it). */
export const COLUMN_WIDTH = 112;
/** Height of a matrix row in pixels. */
export const MATRIX_ROW_HEIGHT = 36;

/** The mail columns drawn for a horizontal scroll position (beyond the two fixed columns). */
export function visibleColumns(count: number, scrollLeft: number, viewportWidth: number): RowSlice {
	return visibleSlice(count, scrollLeft, viewportWidth, COLUMN_WIDTH);
}

/** The rows drawn for a vertical scroll position. */
export function visibleRows(count: number, scrollTop: number, viewportHeight: number): RowSlice {
	return visibleSlice(count, scrollTop, viewportHeight, MATRIX_ROW_HEIGHT);
}
