import { describe, expect, it } from 'vitest';
import {
	decodeFilterValues,
	encodeFilterValues,
	readRegisterAddress,
	writeFilterKeys,
	writePaging,
	writeSearch,
	writeViewFilterKeys
} from './address';
import type { ActiveFilter } from './filters';

const numeric = (id: string) => id === 'size' || id === 'quantity';

function read(query: string) {
	return readRegisterAddress(new URLSearchParams(query), numeric);
}

describe('reading a register address', () => {
	it('restores search, filters and paging from a shared link', () => {
		expect(read('search=abc&filter_status=Open,Closed&page=2&size=20')).toEqual({
			search: 'abc',
			filters: [{ columnId: 'status', values: ['Open', 'Closed'] }],
			page: 2,
			size: 20
		});
	});

	it.each<[string, ActiveFilter[]]>([
		['filter_size=100,2048', [{ columnId: 'size', values: ['100', '2048'], numericRange: [100, 2048] }]],
		['filter_size=1,2,3', [{ columnId: 'size', values: ['1', '2', '3'] }]],
		['filter_size=1,lots', [{ columnId: 'size', values: ['1', 'lots'] }]],
		['filter_status=10,20', [{ columnId: 'status', values: ['10', '20'] }]],
		['filter_status=', []],
		['filter_=x', []],
		['tab=files&filter_company=Acme', [{ columnId: 'company', values: ['Acme'] }]]
	])('%s', (query, filters) => {
		expect(read(query).filters).toEqual(filters);
	});

	it.each<[string, number, number]>([
		['', 1, 50],
		['page=0&size=0', 1, 50],
		['page=-3&size=20.5', 1, 50],
		['page=abc&size=1e3', 1, 50],
		['page=7&size=501', 7, 50],
		['page=7&size=500', 7, 500]
	])('paging of "%s" is page %d of size %d', (query, page, size) => {
		expect(read(query)).toMatchObject({ page, size });
	});
});

describe('filter values with commas', () => {
	it.each<[string[], string]>([
		[['Open', 'Closed'], 'Open,Closed'],
		[['Smith, Jones', 'Acme'], '~Smith%2C%20Jones,Acme'],
		[['~tilde'], '~~tilde'],
		[['100%', 'a,b'], '~100%25,a%2Cb']
	])('%j is written as %s and read back', (values, text) => {
		expect(encodeFilterValues(values)).toBe(text);
		expect(decodeFilterValues(text)).toEqual(values);
	});

	it('survive a round trip through the address', () => {
		const filters: ActiveFilter[] = [
			{ columnId: 'company', values: ['Smith, Jones & Co', 'Acme'] },
			{ columnId: 'status', values: ['Open'] },
			{ columnId: 'size', values: ['5', '10'], numericRange: [5, 10] }
		];
		const params = writeFilterKeys(new URLSearchParams(), filters);
		expect(params.get('filter_status')).toBe('Open');
		expect(read(params.toString()).filters).toEqual(filters);
	});

	it('keeps a malformed encoded part as it stands', () => {
		expect(decodeFilterValues('~%E0%A4%A,ok')).toEqual(['%E0%A4%A', 'ok']);
	});
});

describe('writing the address', () => {
	it('replaces every filter key and keeps the other keys', () => {
		const before = new URLSearchParams('tab=files&filter_status=Open&filter_old=x&page=3');
		const after = writeFilterKeys(before, [
			{ columnId: 'status', values: ['Closed'] },
			{ columnId: 'empty', values: [] }
		]);
		expect(after.toString()).toBe('tab=files&page=3&filter_status=Closed');
		expect(before.get('filter_old')).toBe('x');
	});

	it('sets and removes the search and writes paging', () => {
		const searched = writeSearch(new URLSearchParams('page=2'), 'pump');
		expect(searched.toString()).toBe('page=2&search=pump');
		expect(writeSearch(searched, '').toString()).toBe('page=2');
		expect(writePaging(searched, 1, 100).toString()).toBe('page=1&search=pump&size=100');
	});

	it("applies a view's filters without the search", () => {
		const after = writeViewFilterKeys(new URLSearchParams('search=abc&filter_x=1&tab=a'), [
			{ id: 'status', value: ['Open', 'On hold, waiting'] },
			{ id: 'title', value: 'pump' },
			{ id: 'size', value: [1, 9] }
		]);
		expect(after.get('search')).toBeNull();
		expect(after.get('filter_x')).toBeNull();
		expect(read(after.toString()).filters).toEqual([
			{ columnId: 'status', values: ['Open', 'On hold, waiting'] },
			{ columnId: 'title', values: ['pump'] },
			{ columnId: 'size', values: ['1', '9'], numericRange: [1, 9] }
		]);
	});
});
