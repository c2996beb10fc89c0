/**
 * The mail form and its pure rules: what compose sends and how it is checked, the recipients of
 * people and distribution groups merged in order without repeats, when the form counts as changed
 * for leaving, when the periodic draft save applies, signatures in the message, and attachment
 * names and sizes.
 */
import { z } from 'zod';
import type { AttachmentReference } from '$lib/shared/attachments/picker-items';

export const MESSAGES = {
	mailType: 'Please select a mail type',
	to: 'At least one recipient is required',
	recipient: 'Each recipient must be "{email}|{organisationUserId}"',
	responseDate: 'Invalid date format. Must be YYYY-MM-DD or ISO8601',
	subject: 'Subject is required',
	subjectLength: 'Subject cannot exceed 200 characters'
} as const;

export const SUBJECT_LIMIT = 200;

// ---- attachments -----------------------------------------------------------------------------

export const REFERENCE_KINDS = [
	'document-reference',
	'whiteboard-reference',
	'mail-reference',
	'contract-reference',
	'meeting-reference',
	'observation-reference',
	'submittal-reference',
	'incident-reference',
	'inspection-reference',
	'permit-reference',
	'method-statement-reference',
	'induction-reference',
	'sds-reference',
	'equipment-reference',
	'site-diary-reference',
	'site-message-reference',
	'booking-reference',
	'photo-reference',
	'procurement-reference'
] as const;

export type ReferenceKind = (typeof REFERENCE_KINDS)[number];

const localAttachment = z.object({
	attachmentType: z.literal('local'),
	name: z.string(),
	size: z.number().nonnegative(),
	type: z.string(),
	key: z.string().startsWith('mail-attachments/')
});

const referenceAttachment = z.object({
	attachmentType: z.enum(REFERENCE_KINDS),
	name: z.string(),
	size: z.number().nonnegative().optional(),
	referenceId: z.string().min(1)
});

export const attachmentSchema = z.union([localAttachment, referenceAttachment]);
export type LocalAttachment = z.infer<typeof localAttachment>;
export type ReferenceAttachment = z.infer<typeof referenceAttachment>;
export type MailAttachment = z.infer<typeof attachmentSchema>;

// ---- the form --------------------------------------------------------------------------------

/** "{email}|{organisationUserId}": both parts present, no further bar. */
const RECIPIENT = /^[^|\s]+@[^|\s]+\|[^|\s]+$/;
const recipientList = z.array(z.string().regex(RECIPIENT, MESSAGES.recipient));

/** YYYY-MM-DD, or an ISO date-time (minutes at least; seconds, fraction and zone optional). */
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;
const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T([01]\d|2[0-3]):[0-5]\d(?::[0-5]\d(?:\.\d{1,9})?)?(?:Z|[+-](?:[01]\d|2[0-3]):?[0-5]\d)?$/;

function realDay(year: string, month: string, day: string): boolean {
	const y = Number(year);
	const m = Number(month);
	const d = Number(day);
	if (m < 1 || m > 12 || d < 1) return false;
	return d <= new Date(Date.UTC(y, m, 0)).getUTCDate();
}

export function isResponseDate(text: string): boolean {
	const match = DAY.exec(text) ?? DATE_TIME.exec(text);
	return match !== null && realDay(match[1] ?? '', match[2] ?? '', match[3] ?? '');
}

const optionalId = z.string().nullish();

export const mailFormSchema = z.object({
	mailType: z.string({ error: MESSAGES.mailType }).trim().min(1, MESSAGES.mailType),
	to: recipientList.min(1, MESSAGES.to),
	cc: recipientList.default([]),
	response: optionalId,
	responseDate: z
		.string()
		.nullish()
		.refine((value) => !value || isResponseDate(value), MESSAGES.responseDate),
	status: optionalId,
	subject: z
		.string({ error: MESSAGES.subject })
		.refine((value) => value.trim() !== '', MESSAGES.subject)
		.refine((value) => value.length <= SUBJECT_LIMIT, MESSAGES.subjectLength),
	body: z.string().default(''),
	parentId: optionalId,
	isDraft: z.boolean().default(false),
	mailId: optionalId,
	customFields: z.record(z.string(), z.string()).default({}),
	attachments: z.array(attachmentSchema).default([])
});

export type MailForm = z.input<typeof mailFormSchema>;
export type CheckedMailForm = z.output<typeof mailFormSchema>;

/** An empty form (no type, no recipients). */
export function emptyForm(): MailForm {
	return { mailType: '', to: [], cc: [], response: null, responseDate: null, status: null, subject: '', body: '', parentId: null, isDraft: false, mailId: null, customFields: {}, attachments: [] };
}

/** The first message per field, in the order the form shows them. */
export function formErrors(form: MailForm): Partial<Record<keyof MailForm, string>> {
	const result = mailFormSchema.safeParse(form);
	if (result.success) return {};
	const errors: Partial<Record<keyof MailForm, string>> = {};
	for (const issue of result.error.issues) {
		const field = issue.path[0] as keyof MailForm;
		errors[field] ??= issue.message;
	}
	return errors;
}

/** A draft needs no recipient, type or subject check beyond the subject's length. */
export function draftErrors(form: MailForm): Partial<Record<keyof MailForm, string>> {
	const all = formErrors(form);
	const kept: Partial<Record<keyof MailForm, string>> = {};
	if (all.subject === MESSAGES.subjectLength) kept.subject = all.subject;
	if (all.responseDate) kept.responseDate = all.responseDate;
	return kept;
}

/** Custom fields marked required that are blank: field id to "{name} is required". */
export function missingCustomFields(
	fields: readonly { id: string; name: string; required?: boolean | null }[],
	values: Readonly<Record<string, string>>
): Record<string, string> {
	const missing: Record<string, string> = {};
	for (const field of fields) if (field.required && !(values[field.id] ?? '').trim()) missing[field.id] = `${field.name} is required`;
	return missing;
}

// ---- recipients ------------------------------------------------------------------------------

export interface Person {
	id: string;
	email: string;
	firstName?: string | null;
	lastName?: string | null;
	organisationUserId: string;
}

export interface GroupMember {
	organisationUserId: string;
	user: { email: string };
}

export function recipientEntry(person: { email: string; organisationUserId: string }): string {
	return `${person.email}|${person.organisationUserId}`;
}

/**
 * The form's list: the chosen people's entries, then every member of every chosen group, each
 * entry once, in that order. Entries are compared by organisation user (the part after "|"), so a
 * person whose e-mail differs in case still counts once.
 */
export function mergeRecipients(people: readonly string[], groups: readonly (readonly GroupMember[])[]): string[] {
	const seen = new Set<string>();
	const merged: string[] = [];
	const add = (entry: string) => {
		const key = entry.slice(entry.indexOf('|') + 1) || entry.toLowerCase();
		if (seen.has(key)) return;
		seen.add(key);
		merged.push(entry);
	};
	for (const entry of people) add(entry);
	for (const members of groups) for (const member of members) add(recipientEntry({ email: member.user.email, organisationUserId: member.organisationUserId }));
	return merged;
}

/** The person an existing entry names: by organisation user first, then by e-mail (ignoring case). */
export function matchRecipient<P extends Person>(entry: string, people: readonly P[]): P | null {
	const bar = entry.indexOf('|');
	const email = (bar < 0 ? entry : entry.slice(0, bar)).trim().toLowerCase();
	const orgUser = bar < 0 ? '' : entry.slice(bar + 1).trim();
	if (orgUser) {
		const byId = people.find((person) => person.organisationUserId === orgUser);
		if (byId) return byId;
	}
	return people.find((person) => person.email.toLowerCase() === email) ?? null;
}

export function personName(person: { firstName?: string | null; lastName?: string | null; email?: string | null }): string {
	const full = [person.firstName, person.lastName].map((part) => (part ?? '').trim()).filter(Boolean).join(' ');
	return full || (person.email ?? '');
}

// ---- changed and autosave --------------------------------------------------------------------

/** The message's text with tags and entities removed. */
export function plainText(html: string | null | undefined): string {
	return (html ?? '')
		.replace(/<[^>]*>/g, ' ')
		.replace(/&nbsp;|&#160;/g, ' ')
		.replace(/\s+/g, ' ')
		.trim();
}

function hasBodyText(form: MailForm): boolean {
	return plainText(form.body) !== '';
}

/** Whether anything was entered at all. */
export function hasContent(form: MailForm): boolean {
	return Boolean(
		form.mailType?.trim() ||
			(form.to?.length ?? 0) > 0 ||
			(form.cc?.length ?? 0) > 0 ||
			form.subject?.trim() ||
			form.responseDate ||
			form.status ||
			hasBodyText(form) ||
			(form.attachments?.length ?? 0) > 0
	);
}

/** A stable text of what the form holds, for comparing with its last saved state. */
export function formSnapshot(form: MailForm): string {
	return JSON.stringify([
		form.mailType ?? '',
		form.to ?? [],
		form.cc ?? [],
		form.response ?? null,
		form.responseDate ?? null,
		form.status ?? null,
		form.subject ?? '',
		bodyFingerprint(form.body ?? ''),
		Object.entries(form.customFields ?? {}).sort(([a], [b]) => a.localeCompare(b)),
		form.attachments ?? []
	]);
}

/**
 * What of a message body counts as a change: its words and its pictures. The editor re-writes the markup it
 * was given (a default signature, an empty paragraph) without anyone typing, which is no change.
 */
function bodyFingerprint(body: string): string {
	const pictures = body.match(/<img\b[^>]*>/gi) ?? [];
	return `${plainText(body)}\u0000${pictures.join('')}`;
}

/** Leaving asks first when something was entered and it differs from the last saved state. */
export function isChanged(form: MailForm, lastSaved: string): boolean {
	return hasContent(form) && formSnapshot(form) !== lastSaved;
}

/**
 * The periodic save applies with a type, a "to" recipient and a subject, and at least one of a "cc"
 * recipient, a response date, a status, message text or an attachment.
 */
export function autosaveEligible(form: MailForm): boolean {
	const basics = Boolean(form.mailType?.trim()) && (form.to?.length ?? 0) > 0 && Boolean(form.subject?.trim());
	if (!basics) return false;
	return (form.cc?.length ?? 0) > 0 || Boolean(form.responseDate) || Boolean(form.status) || plainText(form.body) !== '' || (form.attachments?.length ?? 0) > 0;
}

export const AUTOSAVE_INTERVAL_MS = 30_000;
export const AUTOSAVE_ON = 'Autosave activated - will save mail to drafts every 30 seconds';
export const AUTOSAVE_OFF = 'Autosave deactivated - will not save mail to drafts automatically';

// ---- signatures ------------------------------------------------------------------------------

export const SIGNATURE_ATTRIBUTE = 'data-mail-signature';

/** The marker's id: the signature's id without hyphens (and nothing else but letters and digits). */
export function signatureMarkerId(id: string): string {
	return id.replace(/[^A-Za-z0-9]/g, '');
}

function markerParagraph(markerId: string): string {
	return `<p ${SIGNATURE_ATTRIBUTE}="${markerId}" hidden></p>`;
}

const MARKER = new RegExp(`<p\\b[^>]*\\b${SIGNATURE_ATTRIBUTE}="([A-Za-z0-9]*)"[^>]*>\\s*</p>`, 'g');
const EMPTY_PARAGRAPH_AT_END = /(?:<p>\s*(?:<br\s*\/?>)?\s*<\/p>)$/;

/**
 * The message without its signature: from the first marker paragraph to the next one (both
 * included), and the empty paragraph just before it. A lone marker (the end deleted by hand) takes
 * everything after it, since that is the signature.
 */
export function stripSignature(body: string): string {
	const [first, second] = [...body.matchAll(MARKER)];
	if (!first) return body;
	const start = first.index;
	const end = second ? second.index + second[0].length : body.length;
	const before = body.slice(0, start).replace(EMPTY_PARAGRAPH_AT_END, '');
	// Any further pairs (a message edited outside the editor) go as well.
	return stripSignature(before + body.slice(end));
}

/** The message with `signature` as its one signature, after an empty paragraph, between two markers. */
export function applySignature(body: string, signature: { id: string; content: string }): string {
	const marker = markerParagraph(signatureMarkerId(signature.id));
	return `${stripSignature(body)}<p></p>${marker}${signature.content}${marker}`;
}

/** The signature chosen by default for a kind of mail (new, reply, forward), if any. */
export type SignatureKind = 'new' | 'reply' | 'forward';

export function composeKind(query: { reply?: string | null; replyAll?: string | null; forward?: string | null }): SignatureKind {
	if (query.forward) return 'forward';
	if (query.reply || query.replyAll) return 'reply';
	return 'new';
}

// ---- attachments from the picker and their sizes ----------------------------------------------

/** "project-photo" to "Photo", "method_statement" to "Method statement". */
export function referenceKindLabel(referenceType: string): string {
	const words = referenceType.replace(/^project[-_ ]/, '').replace(/[-_]/g, ' ').trim();
	return words.charAt(0).toUpperCase() + words.slice(1);
}

const KIND_OF_REFERENCE: Readonly<Record<string, ReferenceKind>> = {
	document: 'document-reference',
	whiteboard: 'whiteboard-reference',
	mail: 'mail-reference',
	contract: 'contract-reference',
	meeting: 'meeting-reference',
	observation: 'observation-reference',
	submittal: 'submittal-reference',
	incident: 'incident-reference',
	inspection: 'inspection-reference',
	permit: 'permit-reference',
	method_statement: 'method-statement-reference',
	induction: 'induction-reference',
	sds: 'sds-reference',
	equipment: 'equipment-reference',
	site_diary: 'site-diary-reference',
	site_message: 'site-message-reference',
	booking: 'booking-reference',
	'project-photo': 'photo-reference',
	photo: 'photo-reference',
	procurement: 'procurement-reference'
};

/** A record chosen in the picker as an attachment: "{Kind}: {file name}"; a document keeps its size. */
export function referenceAttachmentOf(reference: AttachmentReference): ReferenceAttachment | null {
	const kind = KIND_OF_REFERENCE[reference.referenceType.replace(/-/g, '_')] ?? KIND_OF_REFERENCE[reference.referenceType];
	if (!kind || !reference.referenceId) return null;
	const attachment: ReferenceAttachment = {
		attachmentType: kind,
		name: `${referenceKindLabel(reference.referenceType)}: ${reference.fileName}`,
		referenceId: reference.referenceId
	};
	if (kind === 'document-reference' && typeof reference.fileSize === 'number') attachment.size = reference.fileSize;
	return attachment;
}

/** Adds attachments, leaving out a reference already attached (same kind and record) or a file already there (same key). */
export function withAttachments(current: readonly MailAttachment[], added: readonly MailAttachment[]): MailAttachment[] {
	const identity = (attachment: MailAttachment) => (attachment.attachmentType === 'local' ? `local:${attachment.key}` : `${attachment.attachmentType}:${attachment.referenceId}`);
	const seen = new Set(current.map(identity));
	const result = [...current];
	for (const attachment of added) {
		const id = identity(attachment);
		if (seen.has(id)) continue;
		seen.add(id);
		result.push(attachment);
	}
	return result;
}

/** "{x.xx}MB" from 1 MiB, else "{n}KB" (rounded). */
export function attachmentSize(bytes: number | null | undefined): string {
	const value = typeof bytes === 'number' && Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
	if (value >= 1024 * 1024) return `${(value / (1024 * 1024)).toFixed(2)}MB`;
	return `${Math.round(value / 1024)}KB`;
}

/** The uploaded keys that may be deleted when compose is left: those no saved draft or sent mail refers to. */
export function orphanUploads(uploaded: readonly string[], saved: readonly MailAttachment[]): string[] {
	const kept = new Set(saved.flatMap((attachment) => (attachment.attachmentType === 'local' ? [attachment.key] : [])));
	return uploaded.filter((key) => !kept.has(key));
}
