/**
 * A document's details on the upload page: the form beside its untouched saved copy, whether it
 * differs, and the bodies the saves send. Cleared fields are sent as "" so they clear on the
 * service too (a grid row that says "saved" has really been saved as shown).
 */
import { localDayStart } from '$lib/shared/format/dates';
import { valuesFromRecord, type EditValues } from '$lib/documents/register/edit/edit-form';
import type { DocumentRecord } from '$lib/documents/register/edit/edit-service';

export type FormValues = Required<EditValues> & { revisionDate: string };

export const FORM_FIELDS = [
	'documentNumber',
	'title',
	'typeId',
	'revision',
	'revisionDate',
	'statusId',
	'disciplineId',
	'authorOrganisationId',
	'notes'
] as const satisfies readonly (keyof FormValues)[];

export type FormField = (typeof FORM_FIELDS)[number];

export const EMPTY_FORM: FormValues = {
	documentNumber: '',
	title: '',
	typeId: '',
	revision: '',
	revisionDate: '',
	statusId: '',
	disciplineId: '',
	authorOrganisationId: '',
	notes: ''
};

export function formFromRecord(record: DocumentRecord): FormValues {
	const values = valuesFromRecord(record);
	return { ...EMPTY_FORM, ...values, revisionDate: values.revisionDate ?? '' };
}

/**
 * Whether the form differs from its saved copy. The revision date counts too: a date typed and not
 * saved would otherwise be lost when the entry is registered as Ready.
 */
export function differs(form: FormValues, saved: FormValues): boolean {
	return FORM_FIELDS.some((field) => (form[field] ?? '').trim() !== (saved[field] ?? '').trim());
}

function revisionDateValue(day: string): string | null {
	return day ? localDayStart(day) : null;
}

/** Save one document's body: every field, empty texts as "", no date as null. */
export function documentBody(id: string, form: FormValues): Record<string, unknown> {
	return {
		id,
		documentNumber: form.documentNumber.trim(),
		title: form.title.trim(),
		typeId: form.typeId,
		revision: form.revision.trim(),
		revisionDate: revisionDateValue(form.revisionDate),
		statusId: form.statusId,
		disciplineId: form.disciplineId,
		notes: form.notes,
		authorOrganisationId: form.authorOrganisationId
	};
}

/** A grid row for Save grid changes: every field, a cleared one as "" (never left out). */
export function gridRow(id: string, form: FormValues): Record<string, unknown> {
	const body = documentBody(id, form);
	return { ...body, revisionDate: body.revisionDate ?? '' };
}

export type BulkValues = Omit<FormValues, 'documentNumber'>;

export const EMPTY_BULK: BulkValues = {
	title: '',
	typeId: '',
	revision: '',
	revisionDate: '',
	statusId: '',
	disciplineId: '',
	authorOrganisationId: '',
	notes: ''
};

/** Bulk update's body: the documents and every field, where "" keeps each document's own value. */
export function bulkBody(documentIds: readonly string[], values: BulkValues): Record<string, unknown> {
	return {
		documentIds,
		title: values.title.trim(),
		typeId: values.typeId,
		revision: values.revision.trim(),
		revisionDate: (values.revisionDate ? localDayStart(values.revisionDate) : null) ?? '',
		statusId: values.statusId,
		disciplineId: values.disciplineId,
		authorOrganisationId: values.authorOrganisationId,
		notes: values.notes.trim()
	};
}

/** A bulk edit with nothing filled in changes nothing. */
export function bulkIsEmpty(values: BulkValues): boolean {
	return Object.values(values).every((value) => value.trim() === '');
}
