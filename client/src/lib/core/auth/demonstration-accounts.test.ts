import { describe, expect, it } from 'vitest';
import { demonstrationAccountsOf } from './demonstration-accounts';

const sarah = { email: 'sarah@harbourside.example', name: 'Sarah Mitchell', role: 'Operations Director' };

describe('demonstrationAccountsOf', () => {
	it.each([
		['a demonstration service', { demonstration: true, accounts: [sarah] }, [sarah]],
		['a real service, even with accounts', { demonstration: false, accounts: [sarah] }, []],
		['an answer that does not say', { accounts: [sarah] }, []],
		['a demonstration without accounts', { demonstration: true }, []],
		[
			'entries without a usable address or a name',
			{ demonstration: true, accounts: [{ email: 'nobody' }, { email: 'jake@sce.example' }] },
			[{ email: 'jake@sce.example', name: 'jake@sce.example', role: '' }]
		]
	])('%s', (_case, answer, expected) => {
		expect(demonstrationAccountsOf(answer)).toEqual(expected);
	});
});
