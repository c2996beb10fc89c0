/**
 * What "AI Complete" learns from the first PDF it reads: the shape of its document number, revision
 * and date, its discipline and type. The service uses them to read the remaining files alike.
 * A field that was not found yields no pattern at all (an empty revision is not "mixed", a missing
 * date is not "text").
 */

export interface ExtractionPatterns {
	documentNumberExample: string;
	documentNumberFormat: string;
	revisionExample: string;
	revisionFormat: string;
	dateFormat: string;
	discipline: string;
	documentType: string;
}

/** The fields the page reads from an extraction answer, each trimmed ("" when absent). */
export interface ExtractedFields {
	documentNumber: string;
	title: string;
	revision: string;
	revisionDate: string;
	discipline: string;
	type: string;
	status: string;
}

/** Each field under its property name or under the label the service may use. */
const FIELD_NAMES: Record<keyof ExtractedFields, readonly string[]> = {
	documentNumber: ['documentNumber', 'Document Number'],
	title: ['title', 'Title'],
	revision: ['revision', 'Revision'],
	revisionDate: ['revisionDate', 'Revision Date'],
	discipline: ['discipline', 'Discipline'],
	type: ['type', 'Type'],
	status: ['status', 'Status']
};

function text(value: unknown): string {
	if (typeof value === 'string') return value.trim();
	if (typeof value === 'number' && Number.isFinite(value)) return String(value);
	return '';
}

/** Reads the extraction answer's `data`; anything that is not text counts as not found. */
export function extractedFields(data: unknown): ExtractedFields {
	const record = typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {};
	const fields = {} as ExtractedFields;
	for (const [field, names] of Object.entries(FIELD_NAMES) as [keyof ExtractedFields, readonly string[]][]) {
		fields[field] = names.map((name) => text(record[name])).find((value) => value !== '') ?? '';
	}
	return fields;
}

const NUMBER_SHAPES: readonly [RegExp, string][] = [
	[/^[A-Z]-\d{3}$/, 'Single letter prefix with hyphen and 3 digits'],
	[/^[A-Z]-\d{2}$/, 'Single letter prefix with hyphen and 2 digits'],
	[/^[A-Z]{2}-\d{3}$/, 'Two letter prefix with hyphen and 3 digits'],
	[/^[A-Z]+-\d{3}-\d{2}$/, 'Letter prefix with hyphen, 3 digits, hyphen, and 2 digit sub-number'],
	[/^[A-Z]{2}-[A-Z]-\d{3}$/, 'Two letter type, letter discipline, and 3 digits'],
	[/^[A-Z0-9-]+$/, 'Alphanumeric with hyphens']
];

/** The described shape of a document number; "" for no number. */
export function numberFormat(number: string): string {
	const value = number.trim();
	if (value === '') return '';
	const shape = NUMBER_SHAPES.find(([pattern]) => pattern.test(value));
	return shape ? `${shape[1]} (e.g., "${value}")` : `Similar format to "${value}"`;
}

/** "letter", "number" or "mixed"; "" for no revision. */
export function revisionFormat(revision: string): string {
	const value = revision.trim().toUpperCase();
	if (value === '') return '';
	if (/^[A-Z]+$/.test(value)) return 'letter';
	if (/^\d+$/.test(value)) return 'number';
	return 'mixed';
}

/** The date's written order; "" for no date. Day-first unless the second number cannot be a month. */
export function dateFormat(date: string): string {
	const value = date.trim();
	if (value === '') return '';
	if (/^\d{4}-\d{2}-\d{2}$/.test(value)) return 'YYYY-MM-DD';
	const parts = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/.exec(value);
	if (!parts) return 'text';
	const first = Number(parts[1]);
	const second = Number(parts[2]);
	if (first > 12) return 'DD/MM/YYYY';
	if (second > 12) return 'MM/DD/YYYY';
	return 'DD/MM/YYYY';
}

/**
 * The patterns learned from the first file, or null when none of the number, revision, date or
 * discipline was found (a type alone teaches nothing).
 */
export function derivePatterns(fields: ExtractedFields): ExtractionPatterns | null {
	const patterns: ExtractionPatterns = {
		documentNumberExample: fields.documentNumber,
		documentNumberFormat: numberFormat(fields.documentNumber),
		revisionExample: fields.revision,
		revisionFormat: revisionFormat(fields.revision),
		dateFormat: dateFormat(fields.revisionDate),
		discipline: fields.discipline,
		documentType: fields.type
	};
	const learned = [patterns.documentNumberFormat, patterns.revisionFormat, patterns.dateFormat, patterns.discipline];
	return learned.some((value) => value !== '') ? patterns : null;
}

/** The notice's list: "Number: …, Revision: …, Date: …, Discipline: …, Type: …" of what was found. */
export function describePatterns(patterns: ExtractionPatterns): string {
	const parts: [string, string][] = [
		['Number', patterns.documentNumberFormat],
		['Revision', patterns.revisionFormat],
		['Date', patterns.dateFormat],
		['Discipline', patterns.discipline],
		['Type', patterns.documentType]
	];
	return parts
		.filter(([, value]) => value !== '')
		.map(([label, value]) => `${label}: ${value}`)
		.join(', ');
}
