/**
 * Unsaved markup work: new markups in drawing order, changed saved markups and deleted saved
 * markups. All functions return new values (the history keeps old ones). Saving sends every
 * deletion, then every update, then every creation one at a time in drawing order, and stops at
 * the first failure, leaving what was not sent as drafts.
 */
import { isDraftId, type Markup } from './markup-types';

export interface Drafts {
	creates: readonly Markup[];
	updates: Readonly<Record<string, Markup>>;
	deletes: readonly string[];
}

export const NO_DRAFTS: Drafts = { creates: [], updates: {}, deletes: [] };

export function addDraft(drafts: Drafts, markup: Markup): Drafts {
	return { ...drafts, creates: [...drafts.creates, markup] };
}

/** Records a changed markup (a draft is changed in place; a saved one becomes an update). */
export function changeMarkup(drafts: Drafts, next: Markup): Drafts {
	if (isDraftId(next.id)) {
		if (!drafts.creates.some((m) => m.id === next.id)) return drafts;
		return { ...drafts, creates: drafts.creates.map((m) => (m.id === next.id ? next : m)) };
	}
	if (drafts.deletes.includes(next.id)) return drafts;
	return { ...drafts, updates: { ...drafts.updates, [next.id]: next } };
}

export function removeMarkup(drafts: Drafts, id: string): Drafts {
	if (isDraftId(id)) return { ...drafts, creates: drafts.creates.filter((m) => m.id !== id) };
	if (drafts.deletes.includes(id)) return drafts;
	const updates = { ...drafts.updates };
	delete updates[id];
	return { ...drafts, updates, deletes: [...drafts.deletes, id] };
}

export function pendingCount(drafts: Drafts): number {
	return drafts.creates.length + Object.keys(drafts.updates).length + drafts.deletes.length;
}

/** "({n} unsaved change{s})" */
export function unsavedLabel(count: number): string {
	return `(${count} unsaved change${count === 1 ? '' : 's'})`;
}

/** What is shown: the saved markups with drafts applied, new ones last in drawing order. */
export function currentMarkups(saved: readonly Markup[], drafts: Drafts): Markup[] {
	const deleted = new Set(drafts.deletes);
	const shown: Markup[] = [];
	for (const markup of saved) {
		if (deleted.has(markup.id)) continue;
		shown.push(drafts.updates[markup.id] ?? markup);
	}
	for (const markup of drafts.creates) shown.push(markup);
	return shown;
}

const UPDATABLE = ['pageNumber', 'annotationData', 'content', 'color', 'opacity'] as const;
export type MarkupChanges = Partial<Pick<Markup, (typeof UPDATABLE)[number]>>;

/** The fields of `next` that differ from `before` (the update request sends only these). */
export function changedFields(before: Markup | undefined, next: Markup): MarkupChanges {
	const changes: Record<string, unknown> = {};
	for (const key of UPDATABLE) {
		if (!before || JSON.stringify(before[key]) !== JSON.stringify(next[key])) changes[key] = next[key];
	}
	return changes as MarkupChanges;
}

export interface MarkupWriter {
	remove(id: string): Promise<boolean>;
	update(id: string, changes: MarkupChanges): Promise<Markup | null>;
	/** Answers the stored record (with its service id), or null on failure. */
	create(markup: Markup): Promise<Markup | null>;
}

export interface SaveOutcome {
	saved: Markup[];
	drafts: Drafts;
	/** Null when everything was sent. */
	failed: null | { step: 'delete' | 'update' | 'create'; id: string };
	/** Draft id → service id of the markups created. */
	created: Record<string, string>;
}

export async function saveDrafts(saved: readonly Markup[], drafts: Drafts, writer: MarkupWriter): Promise<SaveOutcome> {
	let list = [...saved];
	let pending: Drafts = drafts;
	const created: Record<string, string> = {};
	for (const id of drafts.deletes) {
		if (!(await writer.remove(id))) return { saved: list, drafts: pending, failed: { step: 'delete', id }, created };
		list = list.filter((m) => m.id !== id);
		pending = { ...pending, deletes: pending.deletes.filter((d) => d !== id) };
	}
	for (const [id, next] of Object.entries(drafts.updates)) {
		const before = list.find((m) => m.id === id);
		const answer = await writer.update(id, changedFields(before, next));
		if (!answer) return { saved: list, drafts: pending, failed: { step: 'update', id }, created };
		list = list.map((m) => (m.id === id ? { ...next, ...answer, id } : m));
		const updates = { ...pending.updates };
		delete updates[id];
		pending = { ...pending, updates };
	}
	for (const markup of drafts.creates) {
		const answer = await writer.create(markup);
		if (!answer) return { saved: list, drafts: pending, failed: { step: 'create', id: markup.id }, created };
		list = [...list, answer];
		created[markup.id] = answer.id;
		pending = { ...pending, creates: pending.creates.filter((m) => m.id !== markup.id) };
	}
	return { saved: list, drafts: pending, failed: null, created };
}

/** Undo and redo over successive draft states. */
export class DraftHistory {
	#undo: Drafts[] = [];
	#redo: Drafts[] = [];

	/** Call with the state before a change. */
	record(before: Drafts): void {
		this.#undo.push(before);
		this.#redo = [];
	}

	undo(current: Drafts): Drafts | null {
		const previous = this.#undo.pop();
		if (!previous) return null;
		this.#redo.push(current);
		return previous;
	}

	redo(current: Drafts): Drafts | null {
		const next = this.#redo.pop();
		if (!next) return null;
		this.#undo.push(current);
		return next;
	}

	clear(): void {
		this.#undo = [];
		this.#redo = [];
	}

	get canUndo(): boolean {
		return this.#undo.length > 0;
	}

	get canRedo(): boolean {
		return this.#redo.length > 0;
	}
}
