import { describe, expect, it } from 'vitest';
import { addressLine } from './address';

describe('addressLine', () => {
	it.each([
		[
			{ streetAddress1: '1 Harbour St', city: 'Sydney', state: 'NSW', postalCode: '2113', country: 'Australia' },
			'1 Harbour St, Sydney, NSW 2113, Australia'
		],
		[{ streetAddress1: '1 Harbour St', streetAddress2: 'Level 4', city: 'Sydney' }, '1 Harbour St, Level 4, Sydney'],
		[{ city: ' Sydney ', state: 'NSW', postalCode: null, country: '' }, 'Sydney, NSW'],
		[{ city: 'Sydney', state: '', postalCode: '2113' }, 'Sydney, 2113'],
		[{ streetAddress1: '  ', state: null }, ''],
		[null, '']
	])('%j → %j', (address, line) => {
		expect(addressLine(address)).toBe(line);
	});
});
