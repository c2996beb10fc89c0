/**
 * The attachment picker's state: which source is shown, the search, each source's list (fetched
 * once per opening, photos again per album), the recent list, and in multi-select mode the queue
 * of records and files to attach together. Attaching hands references and files to the caller;
 * the picker itself stores nothing but the recent list.
 */
import { call, serviceAnswer } from '$lib/core/service';
import type { ChosenFile } from '$lib/core/native-files';
import { filterItems, searchAllSources, type AttachmentReference, type PickerItem, type SourceHits } from './picker-items';
import { readRecent, recentKey, recordRecent, type RecentAttachment } from './recent';
import {
	DEFAULT_SOURCES,
	RECORD_SOURCES,
	UPLOAD_LABEL,
	type PhotoAlbum,
	type PickerSourceKey,
	type RecordSource,
	type SourceKey,
	type SourceList
} from './sources';

export type PickedFile = File | ChosenFile;

export type PickerView = { kind: 'all' } | { kind: 'recent' } | { kind: 'source'; key: PickerSourceKey };

export type QueueEntry =
	| { kind: 'record'; source: SourceKey; item: PickerItem }
	| { kind: 'file'; file: PickedFile };

export interface PickerInput {
	organisationId: string;
	projectId?: string | null;
	multiSelect?: boolean;
	enabledSources?: readonly PickerSourceKey[];
	onAttach?: (reference: AttachmentReference) => void;
	onFileUpload?: (file: PickedFile) => void;
	/** Called when the picker closes itself (after attaching). */
	onClose?: () => void;
	/** The record sources; the registry unless a test gives its own. */
	sources?: readonly RecordSource[];
	now?: () => number;
}

export interface MenuEntry {
	view: PickerView;
	label: string;
	/** Recent: its length; in multi-select mode each source's queued count. */
	count?: number;
}

function sameView(a: PickerView, b: PickerView): boolean {
	if (a.kind !== b.kind) return false;
	return a.kind !== 'source' || (b.kind === 'source' && a.key === b.key);
}

export class AttachmentPickerFlow {
	view = $state<PickerView>({ kind: 'all' });
	query = $state('');
	allRevisions = $state(false);
	/** The photo albums opened, outermost first (the breadcrumb). */
	albumPath = $state<PhotoAlbum[]>([]);
	lists = $state<Partial<Record<SourceKey, SourceList>>>({});
	loading = $state<SourceKey[]>([]);
	errors = $state<Partial<Record<SourceKey, string>>>({});
	recent = $state<RecentAttachment[]>([]);
	queue = $state<QueueEntry[]>([]);

	readonly input: PickerInput;
	readonly #sources: readonly RecordSource[];
	readonly #now: () => number;
	/** Bumped on every opening, so answers of an earlier opening are dropped. */
	#opening = 0;
	/** The latest fetch of each source. */
	#requests: Partial<Record<SourceKey, number>> = {};

	constructor(input: PickerInput) {
		this.input = input;
		this.#sources = input.sources ?? RECORD_SOURCES;
		this.#now = input.now ?? (() => Date.now());
	}

	get multiSelect(): boolean {
		return this.input.multiSelect ?? false;
	}

	get enabled(): readonly PickerSourceKey[] {
		return this.input.enabledSources ?? DEFAULT_SOURCES;
	}

	get uploadEnabled(): boolean {
		return this.enabled.includes('upload');
	}

	/** The enabled record sources, in the order the caller gave them. */
	get recordSources(): RecordSource[] {
		return this.enabled.flatMap((key) => this.#sources.find((source) => source.key === key) ?? []);
	}

	get recentKey(): string {
		return recentKey(this.input.organisationId, this.input.projectId);
	}

	source(key: SourceKey): RecordSource | undefined {
		return this.#sources.find((source) => source.key === key);
	}

	labelOf(key: PickerSourceKey): string {
		return key === 'upload' ? UPLOAD_LABEL : (this.source(key)?.label ?? key);
	}

	/** The left column: All Sources (with more than one record source), Recent (when not empty), local files first, then the sources. */
	get menu(): MenuEntry[] {
		const entries: MenuEntry[] = [];
		if (this.recordSources.length > 1) entries.push({ view: { kind: 'all' }, label: 'All Sources' });
		if (this.recent.length > 0) entries.push({ view: { kind: 'recent' }, label: 'Recent', count: this.recent.length });
		if (this.uploadEnabled) {
			const files = this.queue.filter((entry) => entry.kind === 'file').length;
			entries.push({ view: { kind: 'source', key: 'upload' }, label: UPLOAD_LABEL, ...(this.multiSelect ? { count: files } : {}) });
		}
		for (const source of this.recordSources) {
			entries.push({
				view: { kind: 'source', key: source.key },
				label: source.label,
				...(this.multiSelect ? { count: this.queuedCount(source.key) } : {})
			});
		}
		return entries;
	}

	isShown(view: PickerView): boolean {
		return sameView(this.view, view);
	}

	/** Starts an opening: everything cleared, the recent list read, the first source shown and fetched. */
	start(): void {
		this.#opening += 1;
		this.query = '';
		this.allRevisions = false;
		this.albumPath = [];
		this.lists = {};
		this.loading = [];
		this.errors = {};
		this.queue = [];
		this.recent = readRecent(this.recentKey);
		const first: PickerSourceKey | undefined = this.uploadEnabled ? 'upload' : this.recordSources[0]?.key;
		this.view = first ? { kind: 'source', key: first } : { kind: 'recent' };
		if (first && first !== 'upload') void this.load(first);
	}

	/** Shows another entry of the left column; All Sources fetches every source not fetched yet. */
	show(view: PickerView, keepQuery = false): void {
		this.view = view;
		if (!keepQuery) this.query = '';
		if (view.kind === 'source' && view.key !== 'upload') void this.load(view.key);
		if (view.kind === 'all') for (const source of this.recordSources) void this.load(source.key);
	}

	isLoading(key: SourceKey): boolean {
		return this.loading.includes(key);
	}

	/** Whether the source can list anything yet (its tool is built). */
	isAvailable(key: SourceKey): boolean {
		return this.source(key)?.read !== undefined;
	}

	/** Fetches a source once per opening (photos: once per album shown). */
	async load(key: SourceKey, force = false): Promise<void> {
		const source = this.source(key);
		if (!source?.read || (!force && (this.isLoading(key) || this.lists[key] !== undefined))) return;
		const opening = this.#opening;
		// A later fetch of the same source (another album) wins over one still running.
		const request = (this.#requests[key] = (this.#requests[key] ?? 0) + 1);
		const album = key === 'photos' ? (this.albumPath.at(-1)?.id ?? null) : null;
		if (!this.isLoading(key)) this.loading = [...this.loading, key];
		const { [key]: _cleared, ...otherErrors } = this.errors;
		this.errors = otherErrors;
		try {
			const result = await call(
				source.path({ organisationId: this.input.organisationId, projectId: this.input.projectId ?? '', album }),
				serviceAnswer,
				{ failure: `Failed to load ${source.label.toLowerCase()}` }
			);
			if (opening !== this.#opening || request !== this.#requests[key]) return;
			if (result.ok) this.lists = { ...this.lists, [key]: source.read(result.value) };
			else this.errors = { ...this.errors, [key]: result.error };
		} finally {
			if (opening === this.#opening && request === this.#requests[key]) this.loading = this.loading.filter((loading) => loading !== key);
		}
	}

	/** A source's rows as listed now: documents per the "All revisions" switch. */
	allItemsOf(key: SourceKey): PickerItem[] {
		const list = this.lists[key];
		if (!list) return [];
		return key === 'documents' && this.allRevisions ? (list.revisions ?? list.items) : list.items;
	}

	/** A source's rows that match the search. */
	itemsOf(key: SourceKey): PickerItem[] {
		return filterItems(this.allItemsOf(key), this.query);
	}

	albumsOf(key: SourceKey): PhotoAlbum[] {
		return this.lists[key]?.albums ?? [];
	}

	/** All Sources: the first five hits of each source, searched once per change of the query or the lists. */
	readonly allResults: SourceHits<SourceKey>[] = $derived.by(() =>
		searchAllSources(
			this.recordSources.map((source) => ({ source: source.key, items: this.allItemsOf(source.key) })),
			this.query
		)
	);

	/** "View all": the source alone, with the same search. */
	viewAll(key: SourceKey): void {
		this.show({ kind: 'source', key }, true);
	}

	openAlbum(album: PhotoAlbum): void {
		this.albumPath = [...this.albumPath, album];
		void this.load('photos', true);
	}

	/** Back to an outer album (or to the top with -1) in the breadcrumb. */
	leaveAlbumTo(index: number): void {
		this.albumPath = this.albumPath.slice(0, index + 1);
		void this.load('photos', true);
	}

	isQueued(key: SourceKey, item: PickerItem): boolean {
		return this.queue.some((entry) => entry.kind === 'record' && entry.source === key && entry.item.id === item.id);
	}

	queuedCount(key: SourceKey): number {
		return this.queue.filter((entry) => entry.kind === 'record' && entry.source === key).length;
	}

	#remember(item: PickerItem): void {
		this.recent = recordRecent(this.recentKey, {
			ref: item.reference,
			label: item.label,
			...(item.sublabel ? { sublabel: item.sublabel } : {}),
			timestamp: this.#now()
		});
	}

	/** Choosing a record: attached at once in single-select mode, toggled in the queue otherwise. */
	choose(key: SourceKey, item: PickerItem): void {
		if (this.multiSelect) {
			this.queue = this.isQueued(key, item)
				? this.queue.filter((entry) => !(entry.kind === 'record' && entry.source === key && entry.item.id === item.id))
				: [...this.queue, { kind: 'record', source: key, item }];
			return;
		}
		this.#remember(item);
		this.input.onAttach?.(item.reference);
		this.input.onClose?.();
	}

	/** Choosing a recent entry attaches (or queues) its record again. */
	chooseRecent(entry: RecentAttachment): void {
		const item: PickerItem = {
			id: entry.ref.referenceId,
			cells: [],
			searchText: '',
			reference: entry.ref,
			label: entry.label,
			...(entry.sublabel ? { sublabel: entry.sublabel } : {})
		};
		const key = this.#sources.find((source) => source.referenceType === entry.ref.referenceType)?.key;
		if (key) this.choose(key, item);
	}

	/** Files chosen or dropped: the first goes up at once in single-select mode; otherwise each joins the queue once. */
	addFiles(files: readonly PickedFile[]): void {
		if (files.length === 0) return;
		if (!this.multiSelect) {
			this.input.onFileUpload?.(files[0]!);
			this.input.onClose?.();
			return;
		}
		const queued = [...this.queue];
		for (const file of files) {
			const twin = queued.some((entry) => entry.kind === 'file' && entry.file.name === file.name && entry.file.size === file.size);
			if (!twin) queued.push({ kind: 'file', file });
		}
		this.queue = queued;
	}

	unqueue(index: number): void {
		this.queue = this.queue.filter((_, at) => at !== index);
	}

	clearQueue(): void {
		this.queue = [];
	}

	/** "Attach ({count})": every record (remembered as recent) and every file handed over, then closed. */
	attachQueued(): void {
		if (this.queue.length === 0) return;
		for (const entry of this.queue) {
			if (entry.kind === 'record') {
				this.#remember(entry.item);
				this.input.onAttach?.(entry.item.reference);
			} else {
				this.input.onFileUpload?.(entry.file);
			}
		}
		this.queue = [];
		this.input.onClose?.();
	}
}
