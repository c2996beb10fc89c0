/**
 * The public share page without the screen: what a link's answer holds, the texts the page shows
 * (relative expiry, sizes in Bytes/KB/MB/GB, one line per document) and the calls a visitor
 * without a session makes.
 */
import { formatDistance, isValid } from 'date-fns';
import { z } from 'zod';
import { call } from '$lib/core/service';
import { saveServiceFile } from '$lib/shared/storage/show';

const id = z.union([z.string(), z.number()]).transform(String);
const text = z.string().nullish();

export const sharedDocument = z.looseObject({
	id,
	documentNumber: text,
	title: text,
	fileName: text,
	revision: z.union([z.string(), z.number()]).nullish(),
	revisionDate: text,
	contentLength: z.number().nullish()
});
export type SharedDocument = z.output<typeof sharedDocument>;

export const publicShareAnswer = z.looseObject({
	token: z.string().nullish(),
	link: z
		.looseObject({ projectName: text, organisationName: text, expiresAt: text, accessCount: z.number().nullish() })
		.nullish()
		.transform((link) => link ?? {}),
	createdBy: z.looseObject({ firstName: text, lastName: text }).nullish(),
	documents: z
		.array(sharedDocument)
		.nullish()
		.transform((list) => list ?? [])
});
export type PublicShare = z.output<typeof publicShareAnswer>;

export type PublicShareLoad =
	| { state: 'shared'; share: PublicShare }
	| { state: 'expired' | 'missing' | 'failed'; message: string };

export function publicSharePath(token: string): string {
	return `/api/public/documents/${encodeURIComponent(token)}`;
}

export async function loadPublicShare(token: string): Promise<PublicShareLoad> {
	const answer = await call(publicSharePath(token), publicShareAnswer, { failure: 'This link could not be opened.' });
	if (answer.ok) return { state: 'shared', share: answer.value };
	if (answer.status === 410) return { state: 'expired', message: 'This link has expired.' };
	if (answer.status === 404) return { state: 'missing', message: 'This link does not exist.' };
	return { state: 'failed', message: answer.error };
}

/** "in 5 days", "2 hours ago"; "Unknown" without a readable date. */
export function relativeTime(value: string | null | undefined, now: Date): string {
	const date = value ? new Date(value) : null;
	if (!date || !isValid(date)) return 'Unknown';
	return formatDistance(date, now, { addSuffix: true });
}

const SIZE_UNITS = ['Bytes', 'KB', 'MB', 'GB'] as const;

/** "0 Bytes", "512 Bytes", "1.5 KB", "2.25 MB": at most two decimals, never beyond GB. */
export function shareSize(bytes: number | null | undefined): string {
	if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return '';
	if (bytes === 0) return '0 Bytes';
	const unit = Math.min(SIZE_UNITS.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
	return `${Number.parseFloat((bytes / 1024 ** unit).toFixed(2))} ${SIZE_UNITS[unit]}`;
}

/** "{number} - {title}", or whichever of number, title and file name exists. */
export function sharedDocumentLabel(document: SharedDocument): string {
	if (document.documentNumber && document.title) return `${document.documentNumber} - ${document.title}`;
	return document.documentNumber || document.title || document.fileName || 'Document';
}

export function plural(count: number, word: string): string {
	return `${count} ${word}${count === 1 ? '' : 's'}`;
}

/** "Jane Doe", '' when the link names nobody. */
export function sharedBy(share: PublicShare): string {
	return [share.createdBy?.firstName, share.createdBy?.lastName].map((part) => part?.trim()).filter(Boolean).join(' ');
}

/** Saves one shared document; only the link's own documents are served, so the token goes along. */
export function downloadShared(token: string, document: SharedDocument): Promise<string> {
	const query = new URLSearchParams({ documentId: document.id, token });
	return saveServiceFile(`/api/files/download?${query}`, document.fileName || 'document');
}

/** Saves every shared document as one ZIP, named by the answer or "{projectName}-documents.zip". */
export function downloadSharedZip(token: string, share: PublicShare): Promise<string> {
	const project = share.link.projectName?.trim() || 'shared';
	return saveServiceFile(`/api/documents/downloadzip`, `${project}-documents.zip`, {
		method: 'POST',
		json: { documentIds: share.documents.map((document) => document.id), token }
	});
}
