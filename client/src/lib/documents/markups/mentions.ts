/**
 * Mentions in comments: written as "@[display name](organisation user id)", the name without any
 * "]" so the written form always reads back. Typing "@" offers up to 8 people whose display name
 * or e-mail contains what follows it.
 */

export interface MentionPerson {
	/** Organisation user id. */
	id: string;
	name: string;
	email?: string | null;
}

export const MAX_SUGGESTIONS = 8;

export function mentionText(person: Pick<MentionPerson, 'id' | 'name'>): string {
	const name = person.name.replaceAll(']', '').trim();
	const id = person.id.replaceAll(')', '').replaceAll('(', '');
	return `@[${name}](${id})`;
}

export type CommentPart = { kind: 'text'; text: string } | { kind: 'mention'; name: string; id: string };

const MENTION = /@\[([^\]]*)\]\(([^)\s]+)\)/g;

/** A comment split into plain text and mentions, for showing. */
export function commentParts(content: string): CommentPart[] {
	const parts: CommentPart[] = [];
	let last = 0;
	for (const match of content.matchAll(MENTION)) {
		const at = match.index ?? 0;
		if (at > last) parts.push({ kind: 'text', text: content.slice(last, at) });
		parts.push({ kind: 'mention', name: match[1] ?? '', id: match[2] ?? '' });
		last = at + match[0].length;
	}
	if (last < content.length) parts.push({ kind: 'text', text: content.slice(last) });
	return parts;
}

/** Ids of the people mentioned, once each. */
export function mentionedIds(content: string): string[] {
	return [...new Set(commentParts(content).flatMap((p) => (p.kind === 'mention' ? [p.id] : [])))];
}

export interface MentionQuery {
	/** Index of the "@". */
	start: number;
	query: string;
}

/**
 * The mention being typed at the caret: an "@" at the start or after a space, followed by at most
 * 40 characters without a line break, "@", "[" or "]". Null when the caret is not in one.
 */
export function mentionAt(text: string, caret: number): MentionQuery | null {
	const before = text.slice(0, caret);
	const at = before.lastIndexOf('@');
	if (at < 0) return null;
	if (at > 0 && !/\s/.test(before[at - 1] ?? '')) return null;
	const query = before.slice(at + 1);
	if (query.length > 40 || /[\n@[\]]/.test(query)) return null;
	return { start: at, query };
}

export function suggestions<T extends MentionPerson>(people: readonly T[], query: string): T[] {
	const q = query.trim().toLowerCase();
	const found: T[] = [];
	for (const person of people) {
		if (found.length >= MAX_SUGGESTIONS) break;
		if (q === '' || person.name.toLowerCase().includes(q) || (person.email ?? '').toLowerCase().includes(q)) found.push(person);
	}
	return found;
}

/** Replaces the typed "@query" with the mention and a space; answers the text and the new caret. */
export function insertMention(text: string, mention: MentionQuery, caret: number, person: MentionPerson): { text: string; caret: number } {
	const written = `${mentionText(person)} `;
	const next = text.slice(0, mention.start) + written + text.slice(caret);
	return { text: next, caret: mention.start + written.length };
}
