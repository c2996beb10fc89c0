/**
 * Bulk supersede without the screen: one card per selected document with its proposed revision,
 * files handed to cards in order, swapped between cards, checked before anything is sent, and the
 * register entry each new revision is created with.
 */
import { localDayStart } from '$lib/shared/format/dates';

/** The file types the upload area and the cards take. */
export const SUPERSEDE_EXTENSIONS = ['.pdf', '.doc', '.docx', '.xls', '.xlsx', '.dwg', '.jpg', '.jpeg', '.png'] as const;

export const SUPERSEDE_ACCEPT = SUPERSEDE_EXTENSIONS.join(',');

export function acceptedForSupersede(name: string): boolean {
	const lower = name.toLowerCase();
	return SUPERSEDE_EXTENSIONS.some((extension) => lower.endsWith(extension));
}

/** What a card needs of a register row. */
export interface SupersedeSource {
	id: string;
	documentNumber?: string | null;
	documentName?: string | null;
	revision?: string | null;
	status?: string | null;
	discipline?: string | null;
}

export interface Choice {
	id: string;
	name: string;
}

/** Where a card's file went once it was stored, so a later try registers it without storing it again. */
export interface StoredUpload<F> {
	file: F;
	documentId: string;
}

export interface SupersedeCard<F> {
	/** The record being superseded. */
	documentId: string;
	documentNumber: string;
	title: string;
	currentRevision: string;
	newRevision: string;
	statusId: string;
	disciplineId: string;
	/** The revision date as an ISO calendar date ("2026-07-01"), '' for none. */
	date: string;
	file: F | null;
	stored: StoredUpload<F> | null;
}

/** The id of the entry named `name` (case and outer spaces ignored), else ''. */
export function choiceIdByName(choices: readonly Choice[], name: string | null | undefined): string {
	const wanted = (name ?? '').trim().toLowerCase();
	if (wanted === '') return '';
	return choices.find((choice) => choice.name.trim().toLowerCase() === wanted)?.id ?? '';
}

/** One card per row, in the order of the selection. */
export function cardsFor<F>(
	rows: readonly SupersedeSource[],
	proposeRevision: (current: string) => string,
	today: string
): SupersedeCard<F>[] {
	return rows.map((row) => {
		const current = row.revision ?? '';
		return {
			documentId: row.id,
			documentNumber: row.documentNumber ?? '',
			title: row.documentName ?? '',
			currentRevision: current,
			newRevision: proposeRevision(current),
			statusId: '',
			disciplineId: '',
			date: today,
			file: null,
			stored: null
		};
	});
}

/** The cards with status and discipline preselected from the rows' current names. */
export function preselectChoices<F>(
	cards: readonly SupersedeCard<F>[],
	rows: readonly SupersedeSource[],
	lists: { statuses: readonly Choice[]; disciplines: readonly Choice[] }
): SupersedeCard<F>[] {
	const byId = new Map(rows.map((row) => [row.id, row]));
	return cards.map((card) => {
		const row = byId.get(card.documentId);
		return {
			...card,
			statusId: card.statusId || choiceIdByName(lists.statuses, row?.status),
			disciplineId: card.disciplineId || choiceIdByName(lists.disciplines, row?.discipline)
		};
	});
}

/**
 * Gives `files`, in order, to the cards without a file, in card order. Files left over are
 * answered as unassigned.
 */
export function assignInOrder<F>(
	cards: readonly SupersedeCard<F>[],
	files: readonly F[]
): { cards: SupersedeCard<F>[]; unassigned: F[] } {
	const queue = [...files];
	const next = cards.map((card) => {
		if (card.file !== null || queue.length === 0) return card;
		return withFile(card, queue.shift()!);
	});
	return { cards: next, unassigned: queue };
}

/** The card with `file` in place of its own (null removes it). */
export function withFile<F>(card: SupersedeCard<F>, file: F | null): SupersedeCard<F> {
	// A stored upload belongs to the file it was made from; another file must be stored anew.
	const stored = card.stored && card.stored.file === file ? card.stored : null;
	return { ...card, file, stored };
}

/** Swaps the files of two cards; onto a card without a file this moves the file. */
export function swapFiles<F>(cards: readonly SupersedeCard<F>[], from: number, to: number): SupersedeCard<F>[] {
	if (from === to || !cards[from] || !cards[to]) return [...cards];
	const fromFile = cards[from]!.file;
	const toFile = cards[to]!.file;
	return cards.map((card, index) => {
		if (index === from) return withFile(card, toFile);
		if (index === to) return withFile(card, fromFile);
		return card;
	});
}

/** Why the cards cannot be sent yet, or null when every card has a file. */
export function assignmentProblem<F>(cards: readonly SupersedeCard<F>[]): string | null {
	const withFiles = cards.filter((card) => card.file !== null).length;
	if (withFiles === 0) return 'Please assign at least one file to a document';
	if (withFiles < cards.length) return `Please assign files to all ${cards.length} documents`;
	return null;
}

/** The superseded document's own record, as the document details give it. */
export interface SupersededRecord {
	documentNumber?: string | null;
	title?: string | null;
	typeId?: string | null;
	notes?: string | null;
	authorOrganisationId?: string | null;
}

/** The register entry for a card's new revision, made for the stored file `storedDocumentId`. */
export function registerEntry<F>(
	card: SupersedeCard<F>,
	record: SupersededRecord,
	storedDocumentId: string,
	organisationId: string,
	now: Date
) {
	const dayStart = card.date ? localDayStart(card.date) : null;
	return {
		documentId: storedDocumentId,
		documentNumber: record.documentNumber || card.documentNumber,
		title: record.title || card.title,
		revision: card.newRevision.trim(),
		typeId: record.typeId ?? '',
		statusId: card.statusId,
		disciplineId: card.disciplineId,
		authorOrganisationId: record.authorOrganisationId ?? '',
		notes: record.notes ?? '',
		revisionDate: dayStart ?? now.toISOString(),
		registered: 1 as const,
		organisationId
	};
}
