/**
 * The picker's All Sources search as the user types: 19 sources of 2,000 records each, every
 * keystroke of a query searched over all of them (the first five hits per source and the totals).
 * Run with `bench/picker.sh`; prints figures only.
 */
import { bench, describe } from 'vitest';
import { filterItems, searchAllSources, type PickerItem } from './picker-items';
import { readDocuments, RECORD_SOURCES } from './sources';

const PER_SOURCE = 2_000;
const WORDS = ['ground', 'floor', 'plan', 'level', 'slab', 'pour', 'crane', 'facade', 'roof', 'stair', 'lift', 'core', 'basement', 'footing', 'column'];

function word(seed: number): string {
	return WORDS[seed % WORDS.length]!;
}

/** Register rows read through the real documents adapter, so the searched text is what the picker builds. */
function documents(count: number): PickerItem[] {
	const data = Array.from({ length: count }, (_, i) => ({
		id: `doc-${i}`,
		documentNumber: `A-${String(i).padStart(4, '0')}`,
		revision: String.fromCharCode(65 + (i % 6)),
		documentName: `${word(i)} ${word(i * 7 + 3)} ${word(i * 13 + 5)} drawing ${i}`,
		fileName: `a-${i}-${word(i)}.pdf`,
		size: 100_000 + i
	}));
	return readDocuments({ documents: { data, allDocuments: data } }).items;
}

function records(source: string, count: number): PickerItem[] {
	return Array.from({ length: count }, (_, i) => ({
		id: `${source}-${i}`,
		cells: [`#${i}`, `${word(i)} ${word(i + 4)}`],
		searchText: `${source} ${i}\u0000${word(i)} ${word(i * 3 + 1)} ${word(i * 11 + 2)} item ${i}`.toLowerCase(),
		reference: { referenceType: source, referenceId: `${source}-${i}`, fileName: `${source} ${i}` },
		label: `${source} ${i}`
	}));
}

const lists = RECORD_SOURCES.map((source) => ({
	source: source.key,
	items: source.key === 'documents' ? documents(PER_SOURCE) : records(source.key, PER_SOURCE)
}));
const total = lists.reduce((sum, list) => sum + list.items.length, 0);
const typed = 'ground floor';
const keystrokes = Array.from({ length: typed.length }, (_, i) => typed.slice(0, i + 1));

console.log(`[picker bench] ${lists.length} sources, ${total} records, query "${typed}" typed as ${keystrokes.length} keystrokes`);
for (const query of ['g', 'ground', 'ground floor', 'zzz']) {
	const found = searchAllSources(lists, query);
	console.log(`[picker bench] "${query}": ${found.reduce((sum, hit) => sum + hit.total, 0)} hits in ${found.length} sources`);
}

describe(`All Sources search, ${lists.length} sources x ${PER_SOURCE} records`, () => {
	bench('one keystroke (average over the typed query)', () => {
		for (const query of keystrokes) searchAllSources(lists, query);
	}, { time: 2_000 });

	bench('one keystroke, no hits ("zzz")', () => {
		searchAllSources(lists, 'zzz');
	}, { time: 1_000 });

	bench('one source filtered (2,000 records, "ground floor")', () => {
		filterItems(lists[0]!.items, 'ground floor');
	}, { time: 1_000 });

	bench('reading a 2,000-row documents register answer', () => {
		documents(PER_SOURCE);
	}, { time: 1_000 });
});
