/**
 * The recently attached records, kept per project in local storage: newest first, one entry per
 * record, at most 20. A failing storage is ignored; the picker then simply remembers nothing.
 */
import { readItem, writeItem } from '$lib/core/browser-storage';
import type { AttachmentReference } from './picker-items';

export const RECENT_LIMIT = 20;

export interface RecentAttachment {
	ref: AttachmentReference;
	label: string;
	sublabel?: string;
	/** When it was attached, in milliseconds. */
	timestamp: number;
}

/**
 * The storage key: per project, or per organisation on organisation pages (which have no project),
 * so the key never ends in "undefined" and organisations never share one list.
 */
export function recentKey(organisationId: string | null | undefined, projectId: string | null | undefined): string {
	if (projectId) return `mavoli-recent-attachments-${projectId}`;
	if (organisationId) return `mavoli-recent-attachments-org-${organisationId}`;
	return 'mavoli-recent-attachments';
}

function sameRecord(a: AttachmentReference, b: AttachmentReference): boolean {
	return a.referenceType === b.referenceType && a.referenceId === b.referenceId;
}

/** The list with `entry` first, any older entry of the same record gone, cut to the limit. */
export function withRecent(list: readonly RecentAttachment[], entry: RecentAttachment): RecentAttachment[] {
	return [entry, ...list.filter((kept) => !sameRecord(kept.ref, entry.ref))].slice(0, RECENT_LIMIT);
}

function isRecent(value: unknown): value is RecentAttachment {
	if (typeof value !== 'object' || value === null) return false;
	const entry = value as Record<string, unknown>;
	const ref = entry.ref as Record<string, unknown> | null | undefined;
	return (
		typeof ref === 'object' &&
		ref !== null &&
		typeof ref.referenceType === 'string' &&
		typeof ref.referenceId === 'string' &&
		typeof ref.fileName === 'string' &&
		typeof entry.label === 'string' &&
		typeof entry.timestamp === 'number'
	);
}

/** Reads the stored list; anything unreadable counts as none, malformed entries are dropped. */
export function parseRecent(text: string | null): RecentAttachment[] {
	if (!text) return [];
	try {
		const parsed: unknown = JSON.parse(text);
		return Array.isArray(parsed) ? parsed.filter(isRecent).slice(0, RECENT_LIMIT) : [];
	} catch {
		return [];
	}
}

export function readRecent(key: string): RecentAttachment[] {
	return parseRecent(readItem('localStorage', key));
}

/** Records an attachment and returns the new list (also when the storage could not keep it). */
export function recordRecent(key: string, entry: RecentAttachment): RecentAttachment[] {
	const list = withRecent(readRecent(key), entry);
	writeItem('localStorage', key, JSON.stringify(list));
	return list;
}
