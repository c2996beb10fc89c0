/**
 * The document page's data: the shown document with its metadata and author, every revision of
 * its number, the mails and submittals that reference it, and the small rules the page shows it by.
 */
import { format, isValid } from 'date-fns';
import { z } from 'zod';
import { call, PAGE_LOAD_TIMEOUT_MS } from '$lib/core/service';
import type { Tone } from '$lib/shared/ui/status-tones';
import { statusTones } from '../document-register';

const id = z.union([z.string(), z.number()]).transform(String);
const text = z.string().nullish();
const flag = z.union([z.boolean(), z.number()]).nullish();

const person = z
	.looseObject({ firstName: text, lastName: text, avatarUrl: text, avatarStorageKey: text })
	.nullish();

export const documentEntry = z.looseObject({
	document: z.looseObject({ id, fileName: text, contentType: text, contentLength: z.number().nullish() }),
	metadata: z
		.looseObject({
			documentNumber: text,
			title: text,
			revision: text,
			revisionDate: text,
			status: text,
			documentStatusStyle: text,
			type: text,
			discipline: text,
			notes: text,
			registered: flag,
			dateCreated: text,
			dateModified: text
		})
		.nullish()
		.transform((metadata) => metadata ?? {}),
	author: person,
	authorOrganisation: z.looseObject({ id: id.nullish(), name: text }).nullish(),
	hasMail: flag
});
export type DocumentEntry = z.output<typeof documentEntry>;

export const mailReference = z.looseObject({
	mailItem: z.looseObject({ id, mailNumber: text, subject: text, dateCreated: text }),
	fromUser: person
});
export type MailReference = z.output<typeof mailReference>;

export const submittalReference = z.looseObject({
	submittalId: id,
	submittalNumber: text,
	title: text,
	revision: z.union([z.string(), z.number()]).nullish(),
	typeName: text,
	status: text,
	revisionAtLink: text,
	dateLinked: text
});
export type SubmittalReference = z.output<typeof submittalReference>;

const listOf = <S extends z.ZodType>(schema: S) =>
	z
		.array(schema)
		.nullish()
		.transform((list) => list ?? []);

export const documentPageAnswer = z.looseObject({
	document: documentEntry.nullish(),
	revisions: listOf(documentEntry),
	mailReferences: listOf(mailReference),
	submittalReferences: listOf(submittalReference),
	canViewSubmittals: z.boolean().nullish()
});

export interface DocumentPageData {
	document: DocumentEntry | null;
	revisions: DocumentEntry[];
	mailReferences: MailReference[];
	submittalReferences: SubmittalReference[];
	canViewSubmittals: boolean;
}

export function documentPagePath(organisationId: string, projectId: string, documentId: string): string {
	const part = encodeURIComponent;
	return `/api/project/${part(organisationId)}/${part(projectId)}/documents/${part(documentId)}`;
}

/** The page's data when there is none: the page then says the document was not found. */
export const EMPTY_DOCUMENT_PAGE: DocumentPageData = {
	document: null,
	revisions: [],
	mailReferences: [],
	submittalReferences: [],
	canViewSubmittals: false
};

/**
 * The document page's data. The service answers it as the page data itself, with or without a
 * `success` field; an answer that says `success: false`, or none at all, gives the empty page.
 */
export async function loadDocumentPage(organisationId: string, projectId: string, documentId: string): Promise<DocumentPageData> {
	const result = await call(documentPagePath(organisationId, projectId, documentId), documentPageAnswer, {
		failure: 'Failed to load document',
		timeoutMs: PAGE_LOAD_TIMEOUT_MS
	});
	let answer: z.output<typeof documentPageAnswer> | null = null;
	if (result.ok) {
		answer = result.value;
	} else if (result.cause === 'refused' && result.answer && !Object.hasOwn(result.answer, 'success')) {
		const parsed = documentPageAnswer.safeParse(result.answer);
		if (parsed.success) answer = parsed.data;
		else console.warn('[documents] the document page answered an unexpected shape:', parsed.error.issues);
	}
	if (!answer) return EMPTY_DOCUMENT_PAGE;
	return {
		document: answer.document ?? null,
		revisions: answer.revisions,
		mailReferences: answer.mailReferences,
		submittalReferences: answer.submittalReferences,
		canViewSubmittals: answer.canViewSubmittals === true
	};
}

export const isYes = (value: boolean | number | null | undefined) => value === true || value === 1;

/** A temporary document is one whose metadata says registered 0. */
export function isTemporary(entry: DocumentEntry | null): boolean {
	const registered = entry?.metadata.registered;
	return registered === 0 || registered === false;
}

/** What the page calls the document: its title, else its file name. */
export function documentTitle(entry: DocumentEntry | null): string {
	return entry?.metadata.title || entry?.document.fileName || 'Document';
}

function dateOf(value: string | null | undefined): Date | null {
	if (!value) return null;
	const date = new Date(value);
	return isValid(date) ? date : null;
}

/** "Jul 1, 3:45 PM": a revision's date, else when it was created. */
export function revisionMoment(entry: DocumentEntry): string {
	const date = dateOf(entry.metadata.revisionDate) ?? dateOf(entry.metadata.dateCreated);
	return date ? format(date, 'MMM d, h:mm a') : '';
}

/** "01/07/2026", '' for nothing. */
export function dayMonthYear(value: string | null | undefined): string {
	const date = dateOf(value);
	return date ? format(date, 'dd/MM/yyyy') : '';
}

export function personName(user: { firstName?: string | null; lastName?: string | null } | null | undefined): string {
	return [user?.firstName, user?.lastName].map((part) => part?.trim()).filter(Boolean).join(' ');
}

/** Submittal statuses are stored as words joined by "_"; they are shown with spaces. */
export function submittalStatusText(status: string | null | undefined): string {
	return (status ?? '').replaceAll('_', ' ');
}

/** The page of the document the address asks for (`page`), 1 unless a whole number from 1. */
export function requestedPage(value: string | null): number {
	if (value === null || !/^\d+$/.test(value.trim())) return 1;
	const page = Number(value);
	return page >= 1 ? page : 1;
}

export type DocumentTab = 'preview' | 'edit' | 'properties' | 'mail' | 'submittals';

/** A temporary document opens on Edit, a registered one on Preview. */
export function firstTab(entry: DocumentEntry | null): DocumentTab {
	return isTemporary(entry) ? 'edit' : 'preview';
}

/** Invalidating this reloads the document page's data. */
export const DOCUMENT_PAGE_DEPENDENCY = 'app:document-page';

/** The badge tones of the statuses the page shows, by each entry's own status style. */
export function pageStatusTones(entries: readonly (DocumentEntry | null)[]): Record<string, Tone> {
	return statusTones(
		entries.flatMap((entry) =>
			entry?.metadata.status ? [{ name: entry.metadata.status, documentStatusStyle: entry.metadata.documentStatusStyle }] : []
		)
	);
}
