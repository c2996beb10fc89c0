import { describe, expect, it } from 'vitest';
import { DocumentNumberCache, findNumbers, scanTextItems } from './document-numbers';

describe('the number pattern', () => {
	it.each([
		{ text: 'DRAWING A-101 REV C', want: ['A-101'] },
		{ text: 'See S.2001 and AR102.1, M-1001.12', want: ['S.2001', 'AR102.1', 'M-1001.12'] },
		{ text: 'ABCD-101 a-101 A-1 A-12345 A101B', want: [] },
		{ text: '(E-20)', want: ['E-20'] },
		{ text: 'A-101.123 ends at the word boundary', want: ['A-101'] }
	])('$text', ({ text, want }) => {
		expect(findNumbers(text)).toEqual(want);
	});
});

describe('numbers in text items', () => {
	it('finds each number with the part of its item it covers', () => {
		const hits = scanTextItems([
			{ text: 'SEE A-101', x: 100, y: 50, width: 90, height: 12 },
			{ text: 'no numbers', x: 0, y: 0, width: 100, height: 12 },
			{ text: 'E-20 & E-21', x: 0, y: 80, width: 110, height: 10 }
		]);
		expect(hits).toEqual([
			{ number: 'A-101', x: 140, y: 50, width: 50, height: 12 },
			{ number: 'E-20', x: 0, y: 80, width: 40, height: 10 },
			{ number: 'E-21', x: 70, y: 80, width: 40, height: 10 }
		]);
	});
});

describe('the lookup cache', () => {
	function finder(answers: Array<Record<string, string> | null>) {
		const asked: string[][] = [];
		const find = async (numbers: string[]) => {
			asked.push(numbers);
			return answers.shift() ?? null;
		};
		return { find, asked };
	}

	it('asks once for unknown numbers and keeps "not found" too', async () => {
		const { find, asked } = finder([{ 'A-101': 'doc-1' }, {}]);
		const cache = new DocumentNumberCache(find);
		const first = await cache.resolve(['A-101', 'B-202', 'A-101']);
		expect(first).toEqual(new Map([['A-101', 'doc-1'], ['B-202', null]]));
		const second = await cache.resolve(['B-202', 'A-101', 'C-303']);
		expect(asked).toEqual([['A-101', 'B-202'], ['C-303']]);
		expect(second.get('B-202')).toBeNull();
		expect(cache.known('C-303')).toBeNull();
	});

	it('two scans at once share one request', async () => {
		const { find, asked } = finder([{ 'A-101': 'doc-1' }]);
		const cache = new DocumentNumberCache(find);
		const [a, b] = await Promise.all([cache.resolve(['A-101']), cache.resolve(['A-101'])]);
		expect(asked).toHaveLength(1);
		expect(a.get('A-101')).toBe('doc-1');
		expect(b.get('A-101')).toBe('doc-1');
	});

	it('a failed lookup is not remembered as "not found"', async () => {
		const { find, asked } = finder([null, { 'A-101': 'doc-1' }]);
		const cache = new DocumentNumberCache(find);
		expect((await cache.resolve(['A-101'])).size).toBe(0);
		expect(cache.known('A-101')).toBeUndefined();
		expect((await cache.resolve(['A-101'])).get('A-101')).toBe('doc-1');
		expect(asked).toHaveLength(2);
	});
});
