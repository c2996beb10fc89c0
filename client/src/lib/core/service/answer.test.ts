import { describe, expect, it } from 'vitest';
import { failureText, fieldErrorsOf, isRecord, successText } from './answer';

describe('failure text', () => {
	it.each([
		['the service error comes first', { success: false, error: 'Storage limit reached', message: 'Try later' }, 'Storage limit reached'],
		['the message stands in for a missing error', { success: false, message: 'Name taken' }, 'Name taken'],
		['a blank error does not hide the message', { success: false, error: '  ', message: 'Name taken' }, 'Name taken'],
		['an error that is not text is no text', { success: false, error: { code: 1 }, message: 42 }, 'Failed to save'],
		['an answer without either', { success: false }, 'Failed to save'],
		['a list is not an answer', [{ error: 'x' }], 'Failed to save'],
		['no answer at all', null, 'Failed to save'],
		['a text body is no answer', 'Bad gateway', 'Failed to save']
	])('%s', (_case, answer, expected) => {
		expect(failureText(answer, 'Failed to save')).toBe(expected);
	});

	it.each([
		[{ success: true, message: 'Invitation sent' }, 'Invitation sent'],
		[{ success: true, message: '' }, 'Saved'],
		[{ success: true, error: 'ignored' }, 'Saved']
	])('success text of %j is %s', (answer, expected) => {
		expect(successText(answer, 'Saved')).toBe(expected);
	});
});

describe('record guard', () => {
	it.each([
		[{}, true],
		[{ a: 1 }, true],
		[[], false],
		[null, false],
		['{}', false],
		[undefined, false]
	])('%j is a record: %s', (value, expected) => {
		expect(isRecord(value)).toBe(expected);
	});
});

describe('field errors of a refused form', () => {
	it.each([
		['first message of each field', { form: { errors: { email: ['Taken', 'Too long'], name: 'Required' } } }, { email: 'Taken', name: 'Required' }],
		['blank and non-text messages are dropped', { form: { errors: { email: [''], name: [7] } } }, {}],
		['no form', { error: 'x' }, {}],
		['not an answer', null, {}]
	])('%s', (_case, answer, expected) => {
		expect(fieldErrorsOf(answer)).toEqual(expected);
	});
});
