import { describe, expect, it } from 'vitest';
import { codeDigits, VerificationCodeEntry } from './verification-code.svelte';

describe('codeDigits', () => {
	it.each([
		['123456', '123456'],
		['123 456', '123456'],
		['12-34-56', '123456'],
		['1234567', '123456'],
		['abc', ''],
		['Your code: 987654.', '987654']
	])('keeps the digits of %j', (raw, digits) => {
		expect(codeDigits(raw)).toBe(digits);
	});
});

describe('VerificationCodeEntry', () => {
	it('asks to submit exactly when the sixth digit arrives', () => {
		const entry = new VerificationCodeEntry();
		const submits = ['1', '12', '123', '1234', '12345', '123456'].map((typed) => entry.enter(typed));
		expect(submits).toEqual([false, false, false, false, false, true]);
	});

	it('submits a pasted code at once', () => {
		expect(new VerificationCodeEntry().enter('Code 246 810')).toBe(true);
	});

	it('does not submit the same complete code twice, nor while a submission runs', () => {
		const entry = new VerificationCodeEntry();
		expect(entry.enter('111111')).toBe(true);
		expect(entry.beginSubmit()).toBe(true);
		expect(entry.beginSubmit()).toBe(false);
		expect(entry.enter('222222')).toBe(false); // still waiting for the answer
		entry.endSubmit();
		expect(entry.shouldSubmit()).toBe(true); // the code changed while the first was checked

		entry.beginSubmit();
		entry.endSubmit();
		expect(entry.enter('2222229')).toBe(false); // an extra digit is dropped: same code
	});

	it('submits a refused code again once it has been retyped', () => {
		const entry = new VerificationCodeEntry();
		entry.enter('314159');
		entry.beginSubmit();
		entry.endSubmit();
		expect(entry.enter('31415')).toBe(false);
		expect(entry.enter('314159')).toBe(true);
	});

	it('starts over after clear', () => {
		const entry = new VerificationCodeEntry();
		entry.enter('123456');
		entry.beginSubmit();
		entry.endSubmit();
		entry.clear();
		expect(entry.code).toBe('');
		expect(entry.enter('123456')).toBe(true);
	});
});
