/**
 * The bulk supersede dialog's state: the cards, the files not given to any card, and the run
 * that stores each file and creates its new revision. A card leaves the dialog as soon as its
 * revision exists, so after a failure part-way through, pressing the button again carries on
 * with the documents still left instead of making the finished ones twice. A file already
 * stored for a card whose registration failed is registered on the next try without being
 * stored again.
 */
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import {
	assignInOrder,
	assignmentProblem,
	cardsFor,
	preselectChoices,
	registerEntry,
	swapFiles,
	withFile,
	type SupersedeCard,
	type SupersedeSource
} from './supersede-plan';
import type { SupersedeChoices, SupersedeServices } from './supersede-service';

export interface SupersedeOptions<F> {
	organisationId: string;
	services: SupersedeServices<F>;
	nameOf: (file: F) => string;
	proposeRevision: (current: string) => string;
	/** Today as an ISO calendar date. */
	today: () => string;
	now?: () => Date;
	notify?: Notifier;
	/** A run stopped part-way: some new revisions exist and the dialog stays open for the rest. */
	onChanged?: () => void;
	/** Every card is done. */
	onFinished?: (count: number) => void;
}

export class SupersedeFlow<F> {
	// Replaced, never changed in place: files keep their identity, which says whether a card's
	// stored upload still belongs to its file.
	cards = $state.raw<SupersedeCard<F>[]>([]);
	/** Files from the upload area that found no card. */
	unassigned = $state.raw<F[]>([]);
	busy = $state(false);
	/** "Processing {name}..." while a card is worked on. */
	notice = $state<string | null>(null);
	/** The card being uploaded and how far (0–100). */
	uploading = $state<{ documentId: string; progress: number } | null>(null);
	/** The status and discipline lists the cards choose from. */
	choices = $state.raw<SupersedeChoices>({ statuses: [], disciplines: [] });
	/** The discard question is shown. */
	askingDiscard = $state(false);

	readonly hasFiles = $derived(this.cards.some((card) => card.file !== null) || this.unassigned.length > 0);

	readonly #options: SupersedeOptions<F>;
	#generation = 0;

	constructor(options: SupersedeOptions<F>) {
		this.#options = options;
	}

	get #notify(): Notifier {
		return this.#options.notify ?? toastNotifier;
	}

	/** Starts over for `rows`; status and discipline are preselected once the lists arrive. */
	async start(rows: readonly SupersedeSource[]): Promise<void> {
		const generation = ++this.#generation;
		this.cards = cardsFor<F>(rows, this.#options.proposeRevision, this.#options.today());
		this.unassigned = [];
		this.notice = null;
		this.uploading = null;
		this.askingDiscard = false;
		const lists = await this.#options.services.loadChoices();
		if (generation !== this.#generation) return;
		if (!lists.ok) {
			console.warn('[supersede] choice lists not loaded:', lists.error);
			return;
		}
		this.choices = lists.value;
		this.cards = preselectChoices(this.cards, rows, lists.value);
	}

	/** Files dropped on or chosen in the upload area go to the cards without one, in order. */
	addFiles(files: readonly F[]): void {
		if (this.busy) return;
		const assigned = assignInOrder(this.cards, files);
		this.cards = assigned.cards;
		this.unassigned = [...this.unassigned, ...assigned.unassigned];
	}

	setFile(index: number, file: F | null): void {
		if (this.busy) return;
		this.cards = this.cards.map((card, at) => (at === index ? withFile(card, file) : card));
	}

	/** Changes a card's revision, status, discipline or date. */
	edit(index: number, change: Partial<Pick<SupersedeCard<F>, 'newRevision' | 'statusId' | 'disciplineId' | 'date'>>): void {
		if (this.busy) return;
		this.cards = this.cards.map((card, at) => (at === index ? { ...card, ...change } : card));
	}

	swap(from: number, to: number): void {
		if (this.busy) return;
		this.cards = swapFiles(this.cards, from, to);
	}

	clearFiles(): void {
		if (this.busy) return;
		this.cards = this.cards.map((card) => withFile(card, null));
		this.unassigned = [];
	}

	/** Cancel: closes at once without files, else asks first. Answers whether to close now. */
	requestClose(): boolean {
		if (this.busy) return false;
		if (!this.hasFiles) return true;
		this.askingDiscard = true;
		return false;
	}

	/**
	 * Creates the new revisions one card at a time, dropping each card once its revision exists.
	 * Stops at the first failure with that card's message; what was done stays done.
	 */
	async supersede(): Promise<boolean> {
		if (this.busy) return false;
		const problem = assignmentProblem(this.cards);
		if (problem) {
			this.#notify.error(problem);
			return false;
		}
		this.busy = true;
		let done = 0;
		let failure: string | null = null;
		try {
			for (const card of [...this.cards]) {
				failure = await this.#supersedeOne(card);
				if (failure) break;
				this.cards = this.cards.filter((other) => other.documentId !== card.documentId);
				done += 1;
			}
		} finally {
			this.busy = false;
			this.notice = null;
			this.uploading = null;
		}
		if (failure) {
			this.#notify.error(failure);
			if (done > 0) this.#options.onChanged?.();
			return false;
		}
		this.#notify.success(`Successfully superseded ${done} document(s)`);
		this.#options.onFinished?.(done);
		return true;
	}

	/** Answers the failure text, or null once the card's revision exists. */
	async #supersedeOne(card: SupersedeCard<F>): Promise<string | null> {
		const { services, nameOf, organisationId } = this.#options;
		const file = card.file!;
		const name = nameOf(file);
		this.notice = `Processing ${name}...`;

		// Type, notes and author organisation come from the document's own record: the register
		// row does not carry them.
		const record = await services.loadRecord(card.documentId);
		if (!record.ok) return `Failed to load document details for ${card.documentNumber || name}`;

		let storedId = card.stored?.file === file ? card.stored.documentId : null;
		if (storedId === null) {
			this.uploading = { documentId: card.documentId, progress: 0 };
			try {
				storedId = await services.upload(file, ({ progress }) => {
					this.uploading = { documentId: card.documentId, progress };
				});
			} catch (error) {
				console.warn('[supersede] upload failed:', error);
				return `Failed to upload ${name}`;
			} finally {
				this.uploading = null;
			}
			this.#remember(card.documentId, file, storedId);
		}

		const now = this.#options.now?.() ?? new Date();
		const created = await services.register(registerEntry(card, record.value, storedId, organisationId, now));
		return created.ok ? null : `Failed to register ${name}`;
	}

	#remember(documentId: string, file: F, storedId: string): void {
		this.cards = this.cards.map((card) =>
			card.documentId === documentId && card.file === file ? { ...card, stored: { file, documentId: storedId } } : card
		);
	}
}
