/**
 * The edit sheet's form: the values taken from a document's record, the choice entries with their
 * "Org" / "Project" badge, and the body Save metadata sends.
 */
import { z } from 'zod';
import { optionalDateSchema } from '$lib/shared/ui/entry-schemas';
import { localDayStart } from '$lib/shared/format/dates';
import type { DocumentRecord, LevelledChoice } from './edit-service';

export const editSchema = z.object({
	typeId: z.string(),
	documentNumber: z.string().trim().max(200, 'Keep the document number under 200 characters.'),
	title: z.string().trim().max(500, 'Keep the title under 500 characters.'),
	revision: z.string().trim().max(50, 'Keep the revision under 50 characters.'),
	revisionDate: optionalDateSchema,
	statusId: z.string(),
	disciplineId: z.string(),
	authorOrganisationId: z.string(),
	notes: z.string()
});
export type EditValues = z.input<typeof editSchema>;

/** The calendar day of a stored date-time in the user's zone ("2026-07-01"), '' for none. */
export function calendarDay(value: string | null | undefined): string {
	if (!value) return '';
	if (/^\d{4}-\d{2}-\d{2}$/.test(value)) return value;
	const date = new Date(value);
	if (Number.isNaN(date.getTime())) return '';
	const pad = (n: number) => String(n).padStart(2, '0');
	return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function valuesFromRecord(record: DocumentRecord): EditValues {
	return {
		typeId: record.typeId,
		documentNumber: record.documentNumber,
		title: record.title,
		revision: record.revision,
		revisionDate: calendarDay(record.revisionDate),
		statusId: record.statusId,
		disciplineId: record.disciplineId,
		authorOrganisationId: record.authorOrganisationId,
		notes: record.notes
	};
}

/** Save metadata's body: every text present ("" for a missing one), the date as the day's start or null. */
export function saveBody(id: string, values: z.output<typeof editSchema>) {
	const text = (value: string | null | undefined) => value ?? '';
	return {
		id,
		documentNumber: text(values.documentNumber),
		title: text(values.title),
		typeId: text(values.typeId),
		revision: text(values.revision),
		revisionDate: values.revisionDate ? localDayStart(values.revisionDate) : null,
		statusId: text(values.statusId),
		disciplineId: text(values.disciplineId),
		notes: text(values.notes),
		authorOrganisationId: text(values.authorOrganisationId)
	};
}

export interface BadgedOption {
	value: string;
	label: string;
	badge: 'Org' | 'Project';
}

/** An entry of level "organisation" is organisation-wide ("Org"); anything else belongs to the project. */
export function badgedOptions(choices: readonly LevelledChoice[]): BadgedOption[] {
	return choices.map((choice) => ({
		value: choice.id,
		label: choice.name,
		badge: choice.level === 'organisation' ? 'Org' : 'Project'
	}));
}
