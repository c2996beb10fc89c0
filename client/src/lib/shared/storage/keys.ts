/**
 * Storage keys: paths inside the service's object storage, made here and checked again by the
 * service. Every function takes the file's own name (sanitised here) and, for tests and callers
 * that already drew one, the random id.
 */
import { extensionSuffix, sanitiseFileName } from './file-names';
import { randomId } from './ids';

/** An id used as one folder of a key: never empty, never a path of its own. */
function segment(value: string | number, what: string): string {
	const text = String(value);
	if (text === '' || text === '.' || text === '..' || /[/\\]/.test(text)) {
		throw new Error(`Invalid ${what} for a storage key: "${text}"`);
	}
	return text;
}

/** "{id}-{name}", the form of every key that keeps the file's name. */
function named(name: string, id: string): string {
	return `${id}-${sanitiseFileName(name)}`;
}

export function documentKey(name: string, id = randomId()): string {
	return `documents/${named(name, id)}`;
}

export const MAIL_ATTACHMENT_PREFIX = 'mail-attachments/';

export function mailAttachmentKey(name: string, id = randomId()): string {
	return `${MAIL_ATTACHMENT_PREFIX}${id}${extensionSuffix(name)}`;
}

export function contractKey(contractId: string | number, name: string, id = randomId()): string {
	return `contracts/${segment(contractId, 'contract id')}/${named(name, id)}`;
}

function claimFolder(contractId: string | number, claimId: string | number): string {
	return `contracts/${segment(contractId, 'contract id')}/progress-claims/${segment(claimId, 'claim id')}`;
}

export function progressClaimNoteKey(
	contractId: string | number,
	claimId: string | number,
	name: string,
	id = randomId()
): string {
	return `${claimFolder(contractId, claimId)}/notes/${named(name, id)}`;
}

export function progressClaimJustificationKey(
	contractId: string | number,
	claimId: string | number,
	name: string,
	id = randomId()
): string {
	return `${claimFolder(contractId, claimId)}/justifications/${named(name, id)}`;
}

export function claimComplianceKey(claimId: string | number, name: string, id = randomId()): string {
	return `contracts/${segment(claimId, 'claim id')}/compliance/${named(name, id)}`;
}

export function claimCommentKey(claimId: string | number, name: string, id = randomId()): string {
	return `contracts/${segment(claimId, 'claim id')}/comments/${named(name, id)}`;
}

/** "{fileId}.{subtype}": the part of the image's type after "/", "png" when there is none. */
export function whiteboardImageKey(whiteboardId: string | number, fileId: string, mimeType = ''): string {
	const subtype = mimeType.includes('/') ? mimeType.slice(mimeType.indexOf('/') + 1) : '';
	const safeSubtype = /^[A-Za-z0-9.+_-]+$/.test(subtype) && !subtype.includes('..') ? subtype : 'png';
	return `whiteboards/${segment(whiteboardId, 'whiteboard id')}/files/${segment(fileId, 'file id')}.${safeSubtype}`;
}

export const PERSONAL_PREFIX = 'personal-documents/';

/** "personal-documents/{userId}/{id}" plus ".{ext}" when the name has an extension. */
export function personalKey(userId: string | number, name: string, id = randomId()): string {
	return `${PERSONAL_PREFIX}${segment(userId, 'user id')}/${id}${extensionSuffix(name)}`;
}

/** "{prefix}{id}.{ext}" (no "." when the name has no extension), for the simple upload. */
export function prefixedKey(prefix: string, name: string, id = randomId()): string {
	if (prefix.startsWith('/') || prefix.split('/').some((part) => part === '..' || part === '.')) {
		throw new Error(`Invalid storage key prefix: "${prefix}"`);
	}
	return `${prefix}${id}${extensionSuffix(name)}`;
}
