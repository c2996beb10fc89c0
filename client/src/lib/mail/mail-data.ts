/**
 * Mail's page data as the service sends it (checked with zod), the addresses of its pages and
 * operations, and the pure rules of its registers: what the search looks in, the recipients
 * filter, the status badge's tone and the attachment summary.
 */
import { z } from 'zod';
import type { Tone } from '$lib/shared/ui/status-tones';

const text = z.string().nullish().transform((value) => value ?? '');
const optionalText = z.string().nullish();

export const choiceSchema = z.looseObject({
	id: z.string(),
	name: z.string(),
	description: optionalText,
	mailStatusStyle: optionalText,
	mailTypePrefix: optionalText,
	level: optionalText
});
export type Choice = z.infer<typeof choiceSchema>;

export const storedAttachmentSchema = z.looseObject({
	id: optionalText,
	attachmentType: z.string(),
	name: text,
	size: z.number().nullish(),
	type: optionalText,
	key: optionalText,
	referenceId: optionalText
});
export type StoredAttachment = z.infer<typeof storedAttachmentSchema>;

export const recipientRowSchema = z.looseObject({
	name: text,
	email: text,
	organisation: text,
	type: z.enum(['to', 'cc']).catch('to'),
	avatarUrl: optionalText,
	userId: optionalText
});

export const inboxRowSchema = z.looseObject({
	id: z.string(),
	mailNumber: text,
	isDraft: z.boolean().nullish(),
	subject: text,
	body: text,
	bodyText: optionalText,
	dateCreated: text,
	fromName: text,
	fromEmail: text,
	fromOrganisation: text,
	fromUser: z.looseObject({ id: optionalText, avatarUrl: optionalText, avatarStorageKey: optionalText }).nullish(),
	recipients: z.array(recipientRowSchema).catch([]),
	type: z.enum(['inbound', 'outbound']).catch('inbound'),
	mailType: z.looseObject({ id: z.string(), name: z.string() }).nullish(),
	status: z.looseObject({ id: optionalText, name: z.string(), mailStatusStyle: optionalText }).nullish(),
	attachments: z.array(storedAttachmentSchema).catch([])
});
export type InboxRow = z.infer<typeof inboxRowSchema>;

export const inboxAnswerSchema = z.looseObject({
	success: z.literal(true),
	inboxData: z.looseObject({
		items: z.array(inboxRowSchema),
		mailStatuses: z.array(choiceSchema).catch([]),
		mailTypes: z.array(choiceSchema).catch([])
	})
});

export interface InboxData {
	items: InboxRow[];
	mailStatuses: Choice[];
	mailTypes: Choice[];
}

export const EMPTY_INBOX: InboxData = { items: [], mailStatuses: [], mailTypes: [] };

// ---- addresses -------------------------------------------------------------------------------

export interface MailScope {
	organisationId: string;
	projectId: string;
}

const part = encodeURIComponent;

export const mailBase = ({ organisationId, projectId }: MailScope) => `/${part(organisationId)}/${part(projectId)}/mail`;
export const inboxHref = (scope: MailScope) => `${mailBase(scope)}/inbox`;
export const draftsHref = (scope: MailScope) => `${mailBase(scope)}/drafts`;
export const mailHref = (scope: MailScope, id: string) => `${mailBase(scope)}/${part(id)}`;

export type ComposeQuery = Partial<Record<'edit' | 'reply' | 'replyAll' | 'forward' | 'documents' | 'subject' | 'submittalRef' | 'type', string>>;

export const COMPOSE_KEYS = ['edit', 'reply', 'replyAll', 'forward', 'documents', 'subject', 'submittalRef', 'type'] as const;

export function composeHref(scope: MailScope, query: ComposeQuery = {}): string {
	const search = new URLSearchParams();
	for (const key of COMPOSE_KEYS) {
		const value = query[key];
		if (value) search.set(key, value);
	}
	const tail = search.toString();
	return `${mailBase(scope)}/create${tail ? `?${tail}` : ''}`;
}

/** The compose keys of a page address, those present only. */
export function composeQueryOf(params: URLSearchParams): ComposeQuery {
	const query: ComposeQuery = {};
	for (const key of COMPOSE_KEYS) {
		const value = params.get(key);
		if (value) query[key] = value;
	}
	return query;
}

/** A stored file's download address: mail attachments by their own path, other keys through storage. */
export function attachmentDownloadPath(key: string): string {
	const prefix = 'mail-attachments/';
	const encoded = (value: string) => value.split('/').map(part).join('/');
	return key.startsWith(prefix) ? `/api/files/mail-attachments/${encoded(key.slice(prefix.length))}` : `/api/files/storage/${encoded(key)}`;
}

// ---- register rules --------------------------------------------------------------------------

/** Subject and message text together, lower case: what the search and the content filter look in. */
export function contentText(row: Pick<InboxRow, 'subject' | 'body' | 'bodyText'>): string {
	const body = row.bodyText ?? row.body.replace(/<[^>]*>/g, ' ');
	return `${row.subject}\n${body.replace(/\s+/g, ' ')}`.toLowerCase();
}

/** The "to" and "cc" people as the recipients filter offers them: name, else e-mail. */
export function recipientNames(row: Pick<InboxRow, 'recipients'>): string[] {
	return row.recipients.map((recipient) => recipient.name || recipient.email).filter(Boolean);
}

// Per row, the recipients' names and e-mails in lower case; per filter list, its wanted set. A
// keystroke tests every row, so neither is rebuilt for each test.
const recipientKeys = new WeakMap<object, string[]>();
let lastFilter: readonly unknown[] | null = null;
let lastWanted = new Set<string>();

function keysOf(row: Pick<InboxRow, 'recipients'>): string[] {
	let keys = recipientKeys.get(row);
	if (!keys) {
		keys = row.recipients.flatMap((recipient) => [recipient.name.toLowerCase(), recipient.email.toLowerCase()]);
		recipientKeys.set(row, keys);
	}
	return keys;
}

/** The recipients filter: a list matches any person by name or e-mail; typed text matches part of either. */
export function recipientsMatch(row: Pick<InboxRow, 'recipients'>, filter: unknown): boolean {
	if (filter === undefined || filter === null || filter === '') return true;
	const keys = keysOf(row);
	if (Array.isArray(filter)) {
		if (filter.length === 0) return true;
		if (filter !== lastFilter) {
			lastFilter = filter;
			lastWanted = new Set(filter.map((value) => String(value).toLowerCase()));
		}
		return keys.some((key) => key !== '' && lastWanted.has(key));
	}
	const needle = String(filter).toLowerCase();
	return keys.some((key) => key.includes(needle));
}

export const NO_STATUS = 'N/A';

/** The status filter's options: the project's configured statuses, then "N/A". */
export function statusOptions(statuses: readonly Pick<Choice, 'name'>[]): string[] {
	const names = [...new Set(statuses.map((status) => status.name.trim()).filter(Boolean))];
	return [...names, NO_STATUS];
}

const STYLE_TONES: Readonly<Record<string, Tone>> = {
	default: 'info',
	primary: 'info',
	secondary: 'neutral',
	destructive: 'danger',
	warning: 'warning',
	success: 'success',
	outline: 'warning'
};

/** The badge's tone from the status's configured style; unknown or no style is grey. */
export function styleTone(style: string | null | undefined): Tone {
	return STYLE_TONES[(style ?? '').trim().toLowerCase()] ?? 'neutral';
}

const NAME_TONES: Readonly<Record<string, Tone>> = {
	open: 'info',
	'n/a': 'neutral',
	closed: 'neutral',
	archived: 'neutral',
	'on hold': 'neutral',
	pending: 'warning',
	'under review': 'warning',
	'requires approval': 'warning',
	'in dispute': 'danger',
	urgent: 'danger'
};

/** The drafts register's badge by status name; anything else is grey. */
export function nameTone(name: string | null | undefined): Tone {
	return NAME_TONES[(name ?? '').trim().toLowerCase()] ?? 'neutral';
}

export interface AttachmentGroups {
	documents: number;
	mail: number;
	whiteboards: number;
	files: number;
	others: number;
}

/** The attachment counts a row shows: document, mail and whiteboard references, files and other records. */
export function attachmentGroups(attachments: readonly Pick<StoredAttachment, 'attachmentType'>[]): AttachmentGroups {
	const groups: AttachmentGroups = { documents: 0, mail: 0, whiteboards: 0, files: 0, others: 0 };
	for (const attachment of attachments) {
		if (attachment.attachmentType === 'document-reference') groups.documents += 1;
		else if (attachment.attachmentType === 'mail-reference') groups.mail += 1;
		else if (attachment.attachmentType === 'whiteboard-reference') groups.whiteboards += 1;
		else if (attachment.attachmentType === 'local') groups.files += 1;
		else groups.others += 1;
	}
	return groups;
}

/** A short plain preview of a message. */
export function preview(row: Pick<InboxRow, 'body' | 'bodyText'>, limit = 140): string {
	const plain = (row.bodyText ?? row.body.replace(/<[^>]*>/g, ' ')).replace(/&nbsp;/g, ' ').replace(/\s+/g, ' ').trim();
	return plain.length > limit ? `${plain.slice(0, limit - 1)}…` : plain;
}

/** "ddMMyy" of a day in the user's zone. */
export function shortDay(date: Date): string {
	const two = (value: number) => String(value).padStart(2, '0');
	return `${two(date.getDate())}${two(date.getMonth() + 1)}${two(date.getFullYear() % 100)}`;
}

/** A name safe to save a file under: control and path characters become spaces, no leading dots, at most 200 characters. */
export function cleanFileName(name: string): string {
	const visible = [...name].map((character) => (character.charCodeAt(0) < 32 || character.charCodeAt(0) === 127 ? ' ' : character)).join('');
	return visible
		.replace(/[/\\:*?"<>|]+/g, ' ')
		.replace(/\s+/g, ' ')
		.replace(/^[\s.]+/, '')
		.trim()
		.slice(0, 200);
}

/** "{ddMMyy} {mail number or id} {subject} - Attachments.zip" (or "- Documents.zip"), safe as a file name. */
export function zipName(today: Date, mail: { mailNumber?: string | null; id: string; subject: string }, kind: 'Attachments' | 'Documents'): string {
	return cleanFileName(`${shortDay(today)} ${mail.mailNumber || mail.id} ${mail.subject} - ${kind}.zip`);
}

/** "{first} {last}", else first or last name, else the e-mail. */
export function changerName(person: { firstName?: string | null; lastName?: string | null; email?: string | null }): string {
	const first = (person.firstName ?? '').trim();
	const last = (person.lastName ?? '').trim();
	if (first && last) return `${first} ${last}`;
	return first || last || (person.email ?? '');
}
