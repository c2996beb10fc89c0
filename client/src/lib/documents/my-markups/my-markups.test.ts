import { describe, expect, it } from 'vitest';
import { documentHeading, excerpt, hitAddress, resultFooter, searchPath } from './my-markups';

describe('my markups', () => {
	it.each([
		{ f: { scope: 'mine', status: 'all', type: '', q: '' }, want: '/api/project/o%201/p1/annotations/search?scope=mine&status=all' },
		{ f: { scope: 'all', status: 'open', type: 'cloud', q: ' beam & col ' }, want: '/api/project/o%201/p1/annotations/search?scope=all&status=open&type=cloud&q=beam+%26+col' }
	] as const)('request $f', ({ f, want }) => {
		expect(searchPath('o 1', 'p1', { ...f })).toBe(want);
	});

	it.each([
		{ d: { title: 'Ground floor', documentNumber: 'A-101', fileName: 'a.pdf' }, want: 'Ground floor' },
		{ d: { title: '', documentNumber: 'A-101', fileName: 'a.pdf' }, want: 'A-101' },
		{ d: { title: null, documentNumber: null, fileName: 'a.pdf' }, want: 'a.pdf' }
	])('heading $want', ({ d, want }) => expect(documentHeading(d)).toBe(want));

	it('cuts content at 120 characters', () => {
		expect(excerpt('x'.repeat(120))).toBe('x'.repeat(120));
		expect(excerpt('y'.repeat(121))).toBe(`${'y'.repeat(120)}…`);
	});

	it.each([
		{ a: 1, d: 1, want: '1 annotation in 1 document' },
		{ a: 5, d: 2, want: '5 annotations in 2 documents' }
	])('footer $want', ({ a, d, want }) => expect(resultFooter(a, d)).toBe(want));

	it('a result opens the document page at its page with the markup focused', () => {
		expect(hitAddress('o1', 'p1', { documentId: 'd/1', id: 'm1', pageNumber: 3 })).toBe('/o1/p1/documents/d%2F1?annotation=m1&page=3');
	});
});
