/**
 * The configurable lists of the tools that have settings pages: what each list is called, where its
 * entries are added, changed, removed, created from defaults and switched on for a project, and the
 * shape of an entry. A settings section is one of these lists at one level.
 */
import { z } from 'zod';

/** Where a list is kept: an organisation's template entries, or one project's own. */
export interface ListScope {
	organisationId: string;
	projectId?: string;
}

export const STATUS_STYLES = [
	{ value: 'default', label: 'Default' },
	{ value: 'secondary', label: 'Secondary' },
	{ value: 'destructive', label: 'Destructive' },
	{ value: 'warning', label: 'Warning' },
	{ value: 'success', label: 'Success' },
	{ value: 'outline', label: 'Outline' }
] as const;
export type StatusStyle = (typeof STATUS_STYLES)[number]['value'];

/** The longest mail type or organisation mail prefix. */
export const PREFIX_MAX = 8;

const text = z.string().nullish();

/** One entry of a list as the service sends it; the fields of other lists pass through untouched. */
export const templateEntrySchema = z.looseObject({
	id: z.string(),
	name: z.string(),
	description: text,
	documentStatusStyle: text,
	mailStatusStyle: text,
	mailTypePrefix: text,
	content: text,
	mailTypeIds: z.array(z.string()).nullish(),
	organisationId: text,
	projectId: text,
	isActive: z.boolean().nullish()
});
export type TemplateEntry = z.infer<typeof templateEntrySchema>;

export const entryListSchema = z.array(templateEntrySchema).catch([]);

export type ListKey =
	| 'documentTypes'
	| 'documentStatuses'
	| 'documentDisciplines'
	| 'mailTypes'
	| 'mailStatuses'
	| 'mailResponses'
	| 'mailTextTemplates';

export interface ListKind {
	key: ListKey;
	/** The project answer's field with the organisation's entries ("orgDocumentTypes"); none when not switchable. */
	orgKey?: string;
	/** "Document Types": the section's title and "{List}" in texts. */
	title: string;
	/** "document type", "document types". */
	entry: string;
	entries: string;
	/** The word after "Add Custom" ("Type", "Status", "Discipline"). */
	noun: string;
	/** The name field's placeholder. */
	namePlaceholder: string;
	/** The badge-style field of statuses. */
	styleField?: 'documentStatusStyle' | 'mailStatusStyle';
	/** Mail types carry a required prefix. */
	hasPrefix?: boolean;
	/** Text templates carry content and the mail types they are offered for. */
	hasContent?: boolean;
	/** What the empty organisation list says below "No {List} found". */
	emptyText: string;
	/** The field of the defaults answer with the created entries; none when the list has no defaults. */
	defaultsField?: string;
	/** The switch request's path and its id field ("documentTypeId"). */
	activation?: { path: string; idField: string };
	/** The entry's field in add and edit answers, when the service nests it. */
	answerField: string;
	collectionPath(scope: ListScope): string;
	defaultsPath?(scope: ListScope): string;
	/** The description of the project section ("Configure document types for this project."). */
	projectDescription: string;
	organisationDescription: string;
}

const documentPath = (segment: string) => () => `/api/documents/templates/${segment}`;
const documentDefaults = (list: string) => (scope: ListScope) =>
	scope.projectId
		? `/api/projects/${scope.projectId}/documents/templates/${list}/defaults`
		: `/api/documents/templates/${list}/defaults`;

function mailBase(scope: ListScope): string {
	return scope.projectId
		? `/api/${scope.organisationId}/${scope.projectId}/mail-templates`
		: `/api/${scope.organisationId}/mail-templates`;
}
const mailPath = (segment: string) => (scope: ListScope) => `${mailBase(scope)}/${segment}`;
const mailDefaults = (list: string) => (scope: ListScope) =>
	scope.projectId ? `/api/projects/${scope.projectId}/mail/templates/${list}/defaults` : `/api/mail/templates/${list}/defaults`;

export const LIST_KINDS: Readonly<Record<ListKey, ListKind>> = {
	documentTypes: {
		key: 'documentTypes',
		orgKey: 'orgDocumentTypes',
		title: 'Document Types',
		entry: 'document type',
		entries: 'document types',
		noun: 'Type',
		namePlaceholder: 'Type name',
		emptyText: 'Create document types to classify the documents of all projects.',
		defaultsField: 'documentTypes',
		activation: { path: '/api/documents/document-types/activate', idField: 'documentTypeId' },
		answerField: 'documentType',
		collectionPath: documentPath('types'),
		defaultsPath: documentDefaults('document-types'),
		projectDescription: 'Configure document types for this project.',
		organisationDescription: 'Configure document types available to all projects.'
	},
	documentStatuses: {
		key: 'documentStatuses',
		orgKey: 'orgDocumentStatuses',
		title: 'Document Statuses',
		entry: 'document status',
		entries: 'document statuses',
		noun: 'Status',
		namePlaceholder: 'Status name',
		styleField: 'documentStatusStyle',
		emptyText: 'Create document statuses to track where each document stands.',
		defaultsField: 'documentStatuses',
		activation: { path: '/api/documents/document-statuses/activate', idField: 'documentStatusId' },
		answerField: 'documentStatus',
		collectionPath: documentPath('statuses'),
		defaultsPath: documentDefaults('document-statuses'),
		projectDescription: 'Configure document statuses for this project.',
		organisationDescription: 'Configure document statuses available to all projects.'
	},
	documentDisciplines: {
		key: 'documentDisciplines',
		orgKey: 'orgDocumentDisciplines',
		title: 'Disciplines',
		entry: 'document discipline',
		entries: 'document disciplines',
		noun: 'Discipline',
		namePlaceholder: 'Discipline name',
		emptyText: 'Create disciplines to group documents by trade or design team.',
		defaultsField: 'documentDisciplines',
		activation: { path: '/api/documents/document-disciplines/activate', idField: 'documentDisciplineId' },
		answerField: 'documentDiscipline',
		collectionPath: documentPath('disciplines'),
		defaultsPath: documentDefaults('document-disciplines'),
		projectDescription: 'Configure document disciplines for this project.',
		organisationDescription: 'Configure document disciplines available to all projects.'
	},
	mailTypes: {
		key: 'mailTypes',
		orgKey: 'orgMailTypes',
		title: 'Mail Types',
		entry: 'mail type',
		entries: 'mail types',
		noun: 'Type',
		namePlaceholder: 'Type name',
		hasPrefix: true,
		emptyText: 'Create mail types such as RFIs, instructions and notices.',
		defaultsField: 'mailTypes',
		activation: { path: '/api/mail/mail-types/activate', idField: 'mailTypeId' },
		answerField: 'mailType',
		collectionPath: mailPath('types'),
		defaultsPath: mailDefaults('mail-types'),
		projectDescription: 'Configure mail types for this project.',
		organisationDescription: 'Configure mail types available to all projects.'
	},
	mailStatuses: {
		key: 'mailStatuses',
		orgKey: 'orgMailStatuses',
		title: 'Mail Statuses',
		entry: 'mail status',
		entries: 'mail statuses',
		noun: 'Status',
		namePlaceholder: 'Status name',
		styleField: 'mailStatusStyle',
		emptyText: 'Create mail statuses to track where each mail item stands.',
		defaultsField: 'mailStatuses',
		activation: { path: '/api/mail/mail-statuses/activate', idField: 'mailStatusId' },
		answerField: 'mailStatus',
		collectionPath: mailPath('statuses'),
		defaultsPath: mailDefaults('mail-statuses'),
		projectDescription: 'Configure mail statuses for this project.',
		organisationDescription: 'Configure mail statuses available to all projects.'
	},
	mailResponses: {
		key: 'mailResponses',
		orgKey: 'orgMailResponses',
		title: 'Mail Responses',
		entry: 'mail response',
		entries: 'mail responses',
		noun: 'Response',
		namePlaceholder: 'Response name',
		emptyText: 'Create the responses a mail item can be answered with.',
		defaultsField: 'mailResponses',
		activation: { path: '/api/mail/mail-responses/activate', idField: 'mailResponseId' },
		answerField: 'mailResponse',
		collectionPath: mailPath('responses'),
		defaultsPath: mailDefaults('mail-responses'),
		projectDescription: 'Configure mail responses for this project.',
		organisationDescription: 'Configure mail responses available to all projects.'
	},
	mailTextTemplates: {
		key: 'mailTextTemplates',
		title: 'Text Templates',
		entry: 'text template',
		entries: 'text templates',
		noun: 'Template',
		namePlaceholder: 'Template name',
		hasContent: true,
		emptyText: 'Create reusable text to insert when writing mail.',
		answerField: 'textTemplate',
		collectionPath: mailPath('text-templates'),
		projectDescription: 'Configure text templates for this project.',
		organisationDescription: 'Configure text templates available to all projects.'
	}
};

export const DOCUMENT_LISTS: readonly ListKind[] = [
	LIST_KINDS.documentTypes,
	LIST_KINDS.documentStatuses,
	LIST_KINDS.documentDisciplines
];
export const MAIL_LISTS: readonly ListKind[] = [
	LIST_KINDS.mailTypes,
	LIST_KINDS.mailStatuses,
	LIST_KINDS.mailResponses,
	LIST_KINDS.mailTextTemplates
];

export function itemPath(kind: ListKind, scope: ListScope, id: string): string {
	return `${kind.collectionPath(scope)}/${encodeURIComponent(id)}`;
}

/** "Document type", from "document type". */
export function capitalised(words: string): string {
	return words.charAt(0).toUpperCase() + words.slice(1);
}

/** "Document Type", from "document type". */
export function titleCase(words: string): string {
	return words.replace(/\b\w/g, (letter) => letter.toUpperCase());
}

/** What an entry's add or edit dialog sends. */
export interface EntryValues {
	name: string;
	description: string;
	style: StatusStyle;
	prefix: string;
	content: string;
	mailTypeIds: string[];
}

export function emptyValues(): EntryValues {
	return { name: '', description: '', style: 'default', prefix: '', content: '', mailTypeIds: [] };
}

export function valuesOf(entry: TemplateEntry, kind: ListKind): EntryValues {
	const style = kind.styleField ? entry[kind.styleField] : null;
	return {
		name: entry.name,
		description: entry.description ?? '',
		style: STATUS_STYLES.some((option) => option.value === style) ? (style as StatusStyle) : 'default',
		prefix: entry.mailTypePrefix ?? '',
		content: entry.content ?? '',
		mailTypeIds: entry.mailTypeIds ?? []
	};
}

/** The dialog's rules: a name always, a prefix of at most 8 characters for mail types, content for text templates. */
export function entryErrors(kind: ListKind, values: EntryValues): Partial<Record<keyof EntryValues, string>> {
	const errors: Partial<Record<keyof EntryValues, string>> = {};
	if (values.name.trim() === '') errors.name = 'Name is required';
	if (kind.hasPrefix) {
		if (values.prefix.trim() === '') errors.prefix = 'Prefix is required';
		else if (values.prefix.trim().length > PREFIX_MAX) errors.prefix = `Prefix must be at most ${PREFIX_MAX} characters`;
	}
	if (kind.hasContent && values.content.trim() === '') errors.content = 'Content is required';
	return errors;
}

/**
 * The body of an add (with the new id and owner) or an edit request. Empty descriptions go as null;
 * text templates without chosen mail types go with null (offered for every type).
 */
export function entryBody(
	kind: ListKind,
	values: EntryValues,
	add?: { id: string; scope: ListScope }
): Record<string, unknown> {
	const description = values.description.trim() === '' ? null : values.description.trim();
	const body: Record<string, unknown> = { name: values.name.trim(), description };
	if (kind.styleField) body[kind.styleField] = values.style;
	if (kind.hasPrefix) body.mailTypePrefix = values.prefix.trim() === '' ? null : values.prefix.trim().slice(0, PREFIX_MAX);
	if (kind.hasContent) {
		body.content = values.content;
		body.mailTypeIds = values.mailTypeIds.length === 0 ? null : [...values.mailTypeIds];
	}
	if (add) {
		if (!kind.hasContent) body.id = add.id;
		if (add.scope.projectId) body.projectId = add.scope.projectId;
		else body.organisationId = add.scope.organisationId;
	}
	return body;
}

/** The entry in an add or edit answer: nested under its field, under `entry` or `data`, or the answer itself. */
export function entryOfAnswer(kind: ListKind, answer: Record<string, unknown>): TemplateEntry | null {
	for (const candidate of [answer[kind.answerField], answer.entry, answer.data, answer]) {
		const parsed = templateEntrySchema.safeParse(candidate);
		if (parsed.success) return parsed.data;
	}
	return null;
}

/** The badge tone each status style is drawn in. */
export const STYLE_TONES: Readonly<Record<string, 'neutral' | 'info' | 'success' | 'warning' | 'danger'>> = {
	default: 'info',
	secondary: 'neutral',
	destructive: 'danger',
	warning: 'warning',
	success: 'success',
	outline: 'neutral'
};

/** A column a list adds to its table (a mail type's prefix and counts). */
export interface ExtraColumn {
	header: string;
	cell: (entry: TemplateEntry) => string;
}

/** An action a list adds to its rows' menus. */
export interface RowAction {
	label: string;
	onSelect: (entry: TemplateEntry) => void;
}
