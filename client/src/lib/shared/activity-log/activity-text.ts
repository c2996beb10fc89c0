/**
 * The Activity Log's text rules: what kind an entry is when the record does not say, and the
 * words each kind reads as. An entry becomes a list of parts (plain text, the user, a status
 * chip) so the panel can draw the user as a link and statuses as chips.
 */
import { z } from 'zod';

export type ActivityType = 'status_change' | 'comment' | 'field_change' | 'action';

const text = z.string().nullish();
const idText = z.union([z.string(), z.number()]).transform(String).nullish();
const loose = z.union([z.string(), z.number(), z.boolean()]).transform(String).nullish();

/** One entry as records carry them in their `activityLog`. */
export const activityEntry = z.looseObject({
	id: idText,
	timestamp: text,
	userId: idText,
	userName: text,
	type: text,
	fromStatus: text,
	toStatus: text,
	comment: text,
	content: text,
	action: text,
	fieldName: text,
	previousValue: loose,
	newValue: loose
});
export type ActivityEntry = z.input<typeof activityEntry>;
type Entry = z.output<typeof activityEntry>;

const TYPES: readonly ActivityType[] = ['status_change', 'comment', 'field_change', 'action'];

const present = (value: string | null | undefined): value is string => typeof value === 'string' && value !== '';

/** The entry's type, else inferred: a new status, then content without an action, then a field action, then any action, then a bare comment. */
export function activityType(entry: Entry): ActivityType {
	if (entry.type && (TYPES as readonly string[]).includes(entry.type)) return entry.type as ActivityType;
	if (present(entry.toStatus)) return 'status_change';
	if (present(entry.content) && !present(entry.action)) return 'comment';
	if (present(entry.action) && present(entry.fieldName)) return 'field_change';
	if (present(entry.action)) return 'action';
	if (present(entry.comment)) return 'comment';
	return 'action';
}

const capitaliseWords = (words: string) =>
	words
		.split(/\s+/)
		.filter(Boolean)
		.map((word) => word.charAt(0).toUpperCase() + word.slice(1))
		.join(' ');

/** A status value as a label: its words (underscores as spaces) each capitalised. */
export function statusWords(status: string): string {
	return capitaliseWords(status.replaceAll('_', ' '));
}

/** "dueDate" and "due_date" both read "due date"; "field" when there is none. */
export function fieldWords(fieldName: string | null | undefined): string {
	if (!present(fieldName)) return 'field';
	return fieldName
		.replace(/([A-Z])/g, ' $1')
		.replaceAll('_', ' ')
		.trim()
		.replace(/\s+/g, ' ')
		.toLowerCase();
}

const quoted = (value: string) => `"${value}"`;

const FIXED: Record<string, string> = {
	created: 'Created record',
	issued: 'Issued record',
	contributed: 'Submitted contribution',
	rejected: 'Rejected contribution',
	note_added: 'Added a note',
	distribution_changed: 'Updated distribution list',
	comment_added: 'Added a comment'
};

function changedText(lead: string, entry: Entry): string {
	const from = present(entry.previousValue) ? ` from ${quoted(entry.previousValue)}` : '';
	return `${lead}${from} to ${quoted(entry.newValue ?? '')}`;
}

/** What an action did, in words. */
export function actionText(entry: Entry, label?: (action: string) => string | undefined): string {
	const action = entry.action ?? '';
	const custom = action ? label?.(action) : undefined;
	if (custom) return custom;
	const before = present(entry.previousValue) ? entry.previousValue : null;
	const after = present(entry.newValue) ? entry.newValue : null;
	if (action === 'field_changed') {
		const field = fieldWords(entry.fieldName);
		if (before !== null && after !== null) return `Changed ${field} from ${quoted(before)} to ${quoted(after)}`;
		if (after !== null) return `Set ${field} to ${quoted(after)}`;
		if (before !== null) return `Cleared ${field}`;
		return `Updated ${field}`;
	}
	if (action === 'result_changed') return changedText('Changed result', entry);
	if (action === 'value_changed') return changedText('Changed value', entry);
	if (action === 'attachment_added' || action === 'photo_added') return `Added attachment: ${after ?? 'Unknown'}`;
	if (action === 'attachment_removed') return `Removed attachment: ${before ?? 'Unknown'}`;
	if (Object.hasOwn(FIXED, action)) return FIXED[action]!;
	return statusWords(action);
}

export type ActivityPart =
	| { kind: 'user'; name: string; userId: string | null }
	| { kind: 'text'; text: string }
	| { kind: 'status'; status: string };

export interface ActivityHooks {
	actionLabel?: (action: string) => string | undefined;
}

/** The entry as parts in reading order. */
export function activityParts(entry: Entry, hooks: ActivityHooks = {}): ActivityPart[] {
	const user: ActivityPart = { kind: 'user', name: entry.userName?.trim() || 'Someone', userId: entry.userId ?? null };
	const comment: ActivityPart[] = present(entry.comment) ? [{ kind: 'text', text: quoted(entry.comment) }] : [];
	const type = activityType(entry);
	if (type === 'status_change') {
		const to: ActivityPart = { kind: 'status', status: entry.toStatus ?? '' };
		const change: ActivityPart[] = present(entry.fromStatus)
			? [{ kind: 'text', text: 'changed status from' }, { kind: 'status', status: entry.fromStatus }, { kind: 'text', text: 'to' }, to]
			: [{ kind: 'text', text: 'set status to' }, to];
		return [user, ...change, ...comment];
	}
	if (type === 'comment') {
		return [user, { kind: 'text', text: entry.content || entry.comment || '' }];
	}
	const parts: ActivityPart[] = [user, { kind: 'text', text: actionText(entry, hooks.actionLabel) }, ...comment];
	if (entry.action === 'note_added' && present(entry.newValue)) parts.push({ kind: 'text', text: entry.newValue });
	return parts;
}

/** The entry as one line of text (statuses by `statusLabel`, else their words). */
export function activityLine(entry: Entry, statusLabel: (status: string) => string = statusWords, hooks: ActivityHooks = {}): string {
	return activityParts(entry, hooks)
		.map((part) => (part.kind === 'user' ? part.name : part.kind === 'status' ? statusLabel(part.status) : part.text))
		.join(' ');
}

const timeOf = (entry: Entry) => {
	const time = entry.timestamp ? Date.parse(entry.timestamp) : Number.NaN;
	return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
};

/** Newest first (`desc`, the default) or oldest first; entries without a readable time go last. Stable for ties. */
export function sortActivity(entries: readonly Entry[], order: 'asc' | 'desc' = 'desc'): Entry[] {
	const indexed = entries.map((entry, index) => ({ entry, index, time: timeOf(entry) }));
	indexed.sort((a, b) => {
		const aMissing = a.time === Number.NEGATIVE_INFINITY;
		const bMissing = b.time === Number.NEGATIVE_INFINITY;
		if (aMissing !== bMissing) return aMissing ? 1 : -1;
		const difference = order === 'desc' ? b.time - a.time : a.time - b.time;
		return difference || a.index - b.index;
	});
	return indexed.map((item) => item.entry);
}

/** Reads whatever a record carries as its log; entries of the wrong shape are left out. */
export function readActivity(value: unknown): Entry[] {
	if (!Array.isArray(value)) return [];
	return value.flatMap((item) => {
		const parsed = activityEntry.safeParse(item);
		return parsed.success ? [parsed.data] : [];
	});
}

export type { Entry as ActivityRecord };
