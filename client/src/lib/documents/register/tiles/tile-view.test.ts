import { describe, expect, it } from 'vitest';
import type { RegisterRow } from '../document-rows';
import { EMPTY_TILE_QUERY, hasTileQuery, tilePage, tileValueOptions, type TileQuery } from './tile-view';

function row(id: string, fields: Partial<RegisterRow> = {}): RegisterRow {
	return { id, documentNumber: `D-${id}`, documentName: `Title ${id}`, fileName: `${id}.pdf`, ...fields } as RegisterRow;
}

const query = (changes: Partial<TileQuery>): TileQuery => ({ ...EMPTY_TILE_QUERY, ...changes });
const ids = (page: ReturnType<typeof tilePage>) => page.sections.flatMap((section) => section.rows.map((r) => r.id));

/** A local date-time as ISO, as the date editors and the service give them. */
const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).toISOString();

describe('tile search and filters', () => {
	const rows = [
		row('1', { documentNumber: 'ARC-001', documentName: 'Ground floor plan', fileName: 'gf.pdf', status: 'Approved', discipline: 'Architecture' }),
		row('2', { documentNumber: 'STR-010', documentName: 'Footing details', fileName: 'footings.dwg', status: 'For Review', discipline: 'Structural' }),
		row('3', { documentNumber: 'ARC-002', documentName: 'Roof plan', fileName: 'ROOF-final.pdf', status: 'Approved', discipline: 'Architecture', size: 5000 }),
		row('4', { documentNumber: null, documentName: null, fileName: 'site-photo.jpg', status: null, size: 200 })
	];

	it.each([
		['searches the number', { search: 'str-' }, ['2']],
		['searches the title', { search: 'PLAN' }, ['1', '3']],
		['searches the file name', { search: 'roof-final' }, ['3']],
		['does not search the status', { search: 'review' }, []],
		['filters by a value list', { values: { status: ['Approved'] } }, ['1', '3']],
		['combines value lists and search', { values: { discipline: ['Architecture'] }, search: 'roof' }, ['3']],
		['an empty value list does not filter', { values: { status: [] } }, ['1', '2', '3', '4']],
		['size range is inclusive and leaves out rows without a size', { size: [200, 5000] as const }, ['3', '4']]
	])('%s', (_, changes, expected) => {
		expect(ids(tilePage(rows, query(changes as Partial<TileQuery>)))).toEqual(expected);
	});

	it('ends a date range at the last millisecond of the local end day, as the list view does', () => {
		const dated = [
			row('early', { dateModified: local(2026, 3, 1, 0, 0) }),
			row('late-on-end-day', { dateModified: local(2026, 3, 10, 23, 30) }),
			row('next-day', { dateModified: local(2026, 3, 11, 0, 0) }),
			row('undated', { dateModified: null })
		];
		const range = [local(2026, 3, 1), local(2026, 3, 10)] as const;
		expect(ids(tilePage(dated, query({ dates: { dateModified: range } })))).toEqual(['early', 'late-on-end-day']);
	});

	it('offers each present value once, sorted, with counts', () => {
		expect(tileValueOptions(rows, 'status')).toEqual([
			{ value: 'Approved', count: 2 },
			{ value: 'For Review', count: 1 }
		]);
	});
});

describe('tile groups and pages', () => {
	const disciplines = ['Structural', '', 'Architecture', 'Civil'];
	const rows = Array.from({ length: 45 }, (_, i) => row(String(i), { discipline: disciplines[i % 4] || null }));

	it('pages 20 tiles at a time and keeps the page inside the list', () => {
		expect(ids(tilePage(rows, query({})))).toHaveLength(20);
		const last = tilePage(rows, query({ pageIndex: 2 }));
		expect(last.pageCount).toBe(3);
		expect(ids(last)).toHaveLength(5);
		expect(tilePage(rows, query({ pageIndex: 9 })).pageIndex).toBe(2);
		expect(tilePage([], query({ pageIndex: 3 }))).toMatchObject({ total: 0, pageIndex: 0, pageCount: 1 });
	});

	it('groups by one field in text order, empty values as "No Value", counting the whole group', () => {
		const first = tilePage(rows, query({ groupBy: 'discipline' }));
		expect(first.sections.map((section) => [section.heading, section.count, section.rows.length])).toEqual([
			['Discipline: Architecture', 11, 11],
			['Discipline: Civil', 11, 9]
		]);
		const second = tilePage(rows, query({ groupBy: 'discipline', pageIndex: 1 }));
		expect(second.sections.map((section) => [section.heading, section.count, section.rows.length])).toEqual([
			['Discipline: Civil', 11, 2],
			['Discipline: No Value', 11, 11],
			['Discipline: Structural', 12, 7]
		]);
		// Inside a group the rows keep their order.
		expect(first.sections[0]!.rows.slice(0, 3).map((r) => r.id)).toEqual(['2', '6', '10']);
	});

	it('knows when there is something to reset', () => {
		expect(hasTileQuery(query({ pageIndex: 3 }))).toBe(false);
		expect(hasTileQuery(query({ groupBy: 'type' }))).toBe(true);
		expect(hasTileQuery(query({ values: { type: [] } }))).toBe(false);
		expect(hasTileQuery(query({ dates: { revisionDate: [local(2026, 1, 1), local(2026, 1, 2)] } }))).toBe(true);
	});
});
