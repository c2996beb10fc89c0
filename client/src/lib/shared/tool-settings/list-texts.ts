/**
 * What the settings sections say: outcomes of adding, changing, removing and creating defaults,
 * the switches of organisation entries on a project, and which switch requests "Activate All" and
 * "Deactivate All" send.
 */
import { capitalised, type ListKind, type TemplateEntry } from './template-lists';

export type EntryAction = 'add' | 'update' | 'delete';

const PAST: Record<EntryAction, string> = { add: 'added', update: 'updated', delete: 'deleted' };

export function entrySuccessText(kind: ListKind, action: EntryAction): string {
	if (action === 'update' && kind.key === 'mailTypes') return 'Mail type updated successfully for all future mail items';
	return `${capitalised(kind.entry)} ${PAST[action]} successfully`;
}

export function entryFailureText(kind: ListKind, action: EntryAction): string {
	return `Failed to ${action} ${kind.entry}`;
}

export function defaultsSuccessText(kind: ListKind): string {
	return `Default ${kind.entries} created successfully`;
}

export function defaultsFailureText(kind: ListKind): string {
	return `Failed to create default ${kind.entries}`;
}

export function deleteQuestion(kind: ListKind): string {
	return `Are you sure you want to delete this ${kind.entry}? This action cannot be undone.`;
}

/** "Document type activated for this project". */
export function switchSuccessText(kind: ListKind, active: boolean): string {
	return `${capitalised(kind.entry)} ${active ? 'activated' : 'deactivated'} for this project`;
}

export function switchFailureText(kind: ListKind, active: boolean): string {
	return `Failed to ${active ? 'activate' : 'deactivate'} ${kind.entry}`;
}

/** The organisation entries a bulk switch must change: those not yet in the wanted state. */
export function entriesToSwitch(entries: readonly TemplateEntry[], active: boolean): TemplateEntry[] {
	return entries.filter((entry) => Boolean(entry.isActive) !== active);
}

/** The outcome of "Activate All" / "Deactivate All" after `failed` of its requests failed. */
export function bulkSwitchText(kind: ListKind, active: boolean, failed: number): { ok: boolean; text: string } {
	if (failed > 0) return { ok: false, text: `Failed to ${active ? 'activate' : 'deactivate'} ${failed} ${kind.entries}` };
	return { ok: true, text: `All ${kind.entries} ${active ? 'activated' : 'deactivated'} for this project` };
}

/** "No Project Document Types found" on project pages, "No Document Types found" on organisation pages. */
export function emptyTitle(kind: ListKind, project: boolean): string {
	return project ? `No Project ${kind.title} found` : `No ${kind.title} found`;
}

export function emptyText(kind: ListKind, project: boolean): string {
	return project ? `Create ${kind.entries} specific to this project.` : kind.emptyText;
}

export function organisationSectionTitle(kind: ListKind): string {
	return `Organisation-level ${kind.title} (available to all projects)`;
}

/** One request of a group that must all succeed ("Create Defaults" for several lists). */
export interface PartOutcome {
	/** What the request makes, in lower case ("document disciplines"). */
	label: string;
	ok: boolean;
	error?: string;
}

/**
 * A group of requests succeeds only when every one of them did; otherwise it says which failed and
 * why, so "Create Defaults" never reports success over a failed list.
 */
export function groupOutcome(parts: readonly PartOutcome[], success: string): { ok: boolean; text: string; anyDone: boolean } {
	const failed = parts.filter((part) => !part.ok);
	const anyDone = failed.length < parts.length;
	if (failed.length === 0) return { ok: true, text: success, anyDone };
	const reasons = failed.map((part) => (part.error ? `${part.label} (${part.error})` : part.label));
	return { ok: false, text: `Failed to create ${joinWords(reasons)}`, anyDone };
}

function joinWords(words: readonly string[]): string {
	if (words.length <= 1) return words.join('');
	return `${words.slice(0, -1).join(', ')} and ${words[words.length - 1]}`;
}
