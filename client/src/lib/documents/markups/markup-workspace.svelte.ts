/**
 * The markup workspace's state: the saved markups of one document, the drafts over them with
 * undo and redo, the chosen tool and its settings, the selection, calibration and layers.
 * Drawing and showing are the components' work; everything that changes markups goes through
 * here so the draft queue sees it.
 */
import { SvelteSet } from 'svelte/reactivity';
import {
	DraftHistory,
	NO_DRAFTS,
	addDraft,
	changeMarkup,
	currentMarkups,
	pendingCount,
	removeMarkup,
	saveDrafts,
	type Drafts
} from './draft-queue';
import { initialToolSettings, isHexColour } from './markup-defaults';
import { draftId, isDraftId, type Markup, type ToolId } from './markup-types';
import { calibrationFrom, UNCALIBRATED, type Calibration } from './measurement';
import { listMarkups, markupWriter, setMarkupStatus, type StoredMarkup } from './markups-service';

export interface MarkupLayerInfo {
	id: string;
	name: string;
}

export class MarkupWorkspaceState {
	readonly documentId: string;
	saved = $state.raw<StoredMarkup[]>([]);
	drafts = $state.raw<Drafts>(NO_DRAFTS);
	canUndo = $state(false);
	canRedo = $state(false);
	loading = $state(true);
	loadError = $state<string | null>(null);
	saving = $state(false);
	saveError = $state<string | null>(null);

	tool = $state<ToolId>('select');
	settings = $state(initialToolSettings());
	calibration = $state<Calibration>(UNCALIBRATED);
	selection = new SvelteSet<string>();

	/** Layers added here and not yet used by any markup. */
	addedLayers = $state<MarkupLayerInfo[]>([]);
	hiddenLayers = new SvelteSet<string>();
	activeLayer = $state<MarkupLayerInfo | null>(null);

	readonly current = $derived(currentMarkups(this.saved, this.drafts));
	readonly pending = $derived(pendingCount(this.drafts));
	readonly layers = $derived.by(() => {
		const found = new Map<string, MarkupLayerInfo>();
		for (const m of this.current) {
			const id = m.annotationData.layerId;
			if (typeof id === 'string' && !found.has(id)) found.set(id, { id, name: String(m.annotationData.layerName ?? id) });
		}
		for (const l of this.addedLayers) if (!found.has(l.id)) found.set(l.id, l);
		return [...found.values()];
	});
	readonly selected = $derived(this.current.filter((m) => this.selection.has(m.id)));

	#history = new DraftHistory();

	constructor(documentId: string) {
		this.documentId = documentId;
	}

	async load(): Promise<void> {
		this.loading = true;
		const result = await listMarkups(this.documentId);
		this.loading = false;
		if (!result.ok) {
			// The shown list stays as it was.
			this.loadError = result.error;
			console.error('[markups] list failed:', result.error);
			return;
		}
		this.loadError = null;
		this.saved = result.value;
		this.calibration = calibrationFrom(result.value);
	}

	/** Markups shown on a page: hidden layers left out. */
	onPage(page: number): Markup[] {
		return this.current.filter((m) => m.pageNumber === page && !this.#hidden(m));
	}

	#hidden(m: Markup): boolean {
		const layer = m.annotationData.layerId;
		return typeof layer === 'string' && this.hiddenLayers.has(layer);
	}

	byId(id: string): Markup | undefined {
		return this.current.find((m) => m.id === id);
	}

	/** May the caller change this markup? Drafts always; saved ones as the service says. */
	editable(m: Markup): boolean {
		return isDraftId(m.id) || (m as StoredMarkup).canEdit !== false;
	}

	#apply(next: Drafts): void {
		if (next === this.drafts) return;
		this.#history.record(this.drafts);
		this.drafts = next;
		this.#syncHistory();
	}

	#syncHistory(): void {
		this.canUndo = this.#history.canUndo;
		this.canRedo = this.#history.canRedo;
	}

	newId(): string {
		return draftId();
	}

	add(markup: Markup): void {
		this.#apply(addDraft(this.drafts, markup));
	}

	/** Changes several markups as one step (one undo). */
	change(markups: readonly Markup[]): void {
		let next = this.drafts;
		for (const m of markups) if (this.editable(m)) next = changeMarkup(next, m);
		this.#apply(next);
	}

	remove(ids: Iterable<string>): void {
		let next = this.drafts;
		for (const id of ids) {
			const m = this.byId(id);
			if (m && this.editable(m)) next = removeMarkup(next, id);
			this.selection.delete(id);
		}
		this.#apply(next);
	}

	recolour(ids: Iterable<string>, color: string): void {
		if (!isHexColour(color)) return;
		const changed = [...ids].flatMap((id) => {
			const m = this.byId(id);
			return m ? [{ ...m, color, annotationData: { ...m.annotationData, strokeColor: color } }] : [];
		});
		this.change(changed);
	}

	group(ids: Iterable<string>): void {
		const groupId = `group_${crypto.randomUUID()}`;
		this.change([...ids].flatMap((id) => this.#withData(id, { groupId })));
	}

	ungroup(ids: Iterable<string>): void {
		this.change([...ids].flatMap((id) => this.#withData(id, { groupId: undefined })));
	}

	#withData(id: string, patch: Record<string, unknown>): Markup[] {
		const m = this.byId(id);
		if (!m) return [];
		const data = { ...m.annotationData, ...patch };
		for (const [k, v] of Object.entries(patch)) if (v === undefined) delete data[k];
		return [{ ...m, annotationData: data }];
	}

	/** Ids in the same groups as these (clicking one member of a group selects the group). */
	withGroups(ids: Iterable<string>): string[] {
		const wanted = new Set(ids);
		const groups = new Set<string>();
		for (const m of this.current) if (wanted.has(m.id) && typeof m.annotationData.groupId === 'string') groups.add(m.annotationData.groupId);
		if (groups.size === 0) return [...wanted];
		for (const m of this.current) if (typeof m.annotationData.groupId === 'string' && groups.has(m.annotationData.groupId)) wanted.add(m.id);
		return [...wanted];
	}

	select(ids: Iterable<string>, add = false): void {
		if (!add) this.selection.clear();
		for (const id of this.withGroups(ids)) this.selection.add(id);
	}

	undo(): void {
		const previous = this.#history.undo(this.drafts);
		if (previous) this.drafts = previous;
		this.#syncHistory();
	}

	redo(): void {
		const next = this.#history.redo(this.drafts);
		if (next) this.drafts = next;
		this.#syncHistory();
	}

	discard(): void {
		this.drafts = NO_DRAFTS;
		this.#history.clear();
		this.#syncHistory();
		for (const id of [...this.selection]) if (!this.byId(id)) this.selection.delete(id);
	}

	/** Deletions, then updates, then creations in drawing order; stops at the first failure. */
	async save(): Promise<boolean> {
		if (this.saving || this.pending === 0) return true;
		this.saving = true;
		const outcome = await saveDrafts(this.saved, this.drafts, markupWriter(this.documentId));
		this.saving = false;
		this.saved = outcome.saved as StoredMarkup[];
		this.drafts = outcome.drafts;
		for (const [draft, stored] of Object.entries(outcome.created)) {
			if (this.selection.delete(draft)) this.selection.add(stored);
		}
		if (outcome.failed) {
			console.error('Failed to save drafts', outcome.failed);
			this.saveError = 'Failed to save drafts';
			return false;
		}
		this.saveError = null;
		this.#history.clear();
		this.#syncHistory();
		return true;
	}

	/** Resolves or reopens saved markups at once (drafts have no status yet). */
	async setStatus(ids: Iterable<string>, status: 'active' | 'resolved'): Promise<void> {
		for (const id of ids) {
			if (isDraftId(id)) continue;
			const result = await setMarkupStatus(this.documentId, id, status);
			if (!result.ok) {
				console.error('[markups] status failed:', result.error);
				continue;
			}
			this.saved = this.saved.map((m) => (m.id === id ? { ...m, status: result.value.status } : m));
			const pendingUpdate = this.drafts.updates[id];
			if (pendingUpdate) this.drafts = { ...this.drafts, updates: { ...this.drafts.updates, [id]: { ...pendingUpdate, status: result.value.status } } };
		}
	}

	setReplyCount(id: string, count: number): void {
		this.saved = this.saved.map((m) => (m.id === id ? { ...m, replyCount: count } : m));
	}

	addLayer(name: string): MarkupLayerInfo | null {
		const trimmed = name.trim();
		if (trimmed === '') return null;
		const existing = this.layers.find((l) => l.name.toLowerCase() === trimmed.toLowerCase());
		if (existing) return existing;
		const layer = { id: `layer_${crypto.randomUUID()}`, name: trimmed };
		this.addedLayers = [...this.addedLayers, layer];
		return layer;
	}

	toggleLayer(id: string): void {
		if (this.hiddenLayers.has(id)) this.hiddenLayers.delete(id);
		else this.hiddenLayers.add(id);
	}
}
