/**
 * What the attachment picker lists and hands back: an item of a source (its cells, the text its
 * search looks through, and the reference attaching it gives), and the search over one source or
 * all of them.
 */

/** What the picker hands to its caller for a linked record. */
export interface AttachmentReference {
	referenceType: string;
	referenceId: string;
	/** The name the record is shown by once attached. */
	fileName: string;
	fileSize?: number;
	contentType?: string;
}

export interface PickerItem {
	/** Unique within its source. */
	id: string;
	/** The row's cells, one per column of the source; "—" for empty. */
	cells: string[];
	/** The searched fields, lower case, joined. */
	searchText: string;
	reference: AttachmentReference;
	/** The line shown in Recent and in the queue, and the one under it. */
	label: string;
	sublabel?: string;
}

/** Items whose searched fields contain the query, ignoring case; a blank query keeps them all. */
export function filterItems<T extends Pick<PickerItem, 'searchText'>>(items: readonly T[], query: string): T[] {
	const needle = query.trim().toLowerCase();
	if (needle === '') return [...items];
	return items.filter((item) => item.searchText.includes(needle));
}

/** The searched fields of a record as one lower-case text; missing fields count as empty. */
export function searchTextOf(fields: readonly unknown[]): string {
	return fields
		.filter((field) => field !== null && field !== undefined && field !== '')
		.map((field) => String(field).toLowerCase())
		.join('\u0000');
}

export interface SourceHits<K extends string = string> {
	source: K;
	/** The first hits shown. */
	hits: PickerItem[];
	/** All hits of the source, for "View all {count} …". */
	total: number;
}

/** "All Sources": the first `perSource` hits of every source with any, in the sources' order. */
export function searchAllSources<K extends string>(
	lists: ReadonlyArray<{ source: K; items: readonly PickerItem[] }>,
	query: string,
	perSource = 5
): SourceHits<K>[] {
	const needle = query.trim().toLowerCase();
	if (needle === '') return [];
	const found: SourceHits<K>[] = [];
	for (const { source, items } of lists) {
		const hits: PickerItem[] = [];
		let total = 0;
		for (const item of items) {
			if (!item.searchText.includes(needle)) continue;
			total += 1;
			if (hits.length < perSource) hits.push(item);
		}
		if (total > 0) found.push({ source, hits, total });
	}
	return found;
}

/** A cell's text: the value, else "—". */
export function cell(value: unknown): string {
	if (value === null || value === undefined) return '—';
	const text = String(value).trim();
	return text === '' ? '—' : text;
}

/** "#12" for numbers shown in a "No." column. */
export function numberCell(value: unknown): string {
	const text = cell(value);
	return text === '—' ? text : `#${text}`;
}
