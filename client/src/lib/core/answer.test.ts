import { describe, expect, it } from 'vitest';
import { failureText, isSuccess } from './answer';

describe('service answers', () => {
	it.each([
		[true, { success: true }, true],
		[true, { success: false }, false],
		[true, { success: 'true' }, false],
		[true, { data: [] }, false],
		[false, { success: true }, false],
		[true, null, false]
	])('ok=%s with %j is success: %s', (ok, answer, expected) => {
		expect(isSuccess({ ok }, answer)).toBe(expected);
	});

	it.each([
		[{ success: false, message: 'Name taken', error: 'conflict' }, 'Name taken'],
		[{ success: false, error: 'Storage limit reached' }, 'Storage limit reached'],
		[{ success: false, message: '  ', error: 'conflict' }, 'conflict'],
		[{ success: false, error: { code: 1 } }, 'Failed to save'],
		['not an object', 'Failed to save'],
		[null, 'Failed to save']
	])('failure text of %j is %s', (answer, expected) => {
		expect(failureText(answer, 'Failed to save')).toBe(expected);
	});
});
