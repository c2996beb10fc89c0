import { describe, expect, it } from 'vitest';
import { printTitle, threadOrder } from './mail-item';

describe('the mail item page', () => {
	const thread = [
		{ id: 'b', dateCreated: '2026-03-02T00:00:00Z' },
		{ id: 'x', dateCreated: null },
		{ id: 'a', dateCreated: '2026-03-01T00:00:00Z' },
		{ id: 'c', dateCreated: '2026-03-03T00:00:00Z' }
	];

	it.each([
		[true, ['a', 'b', 'c', 'x']],
		[false, ['c', 'b', 'a', 'x']]
	])('orders the thread oldest first: %s', (oldestFirst, expected) => {
		expect(threadOrder(thread, oldestFirst).map((mail) => mail.id)).toEqual(expected);
	});

	it.each([
		['RFI 12: slab edge', 'RFI 12 slab edge - Mavoli Mail.pdf'],
		['<script>/x', 'script x - Mavoli Mail.pdf'],
		['   ', 'Mail - Mavoli Mail.pdf']
	])('print title of %j', (subject, expected) => {
		expect(printTitle(subject)).toBe(expected);
	});
});
