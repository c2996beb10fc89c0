import { describe, expect, it } from 'vitest';
import { profileCompleteness } from './profile-completeness';

describe('profileCompleteness', () => {
	it.each([
		[
			'only first and last name',
			{ firstName: 'Ana', lastName: 'Reyes' },
			{ percent: 50, missing: ['Phone Number', 'Date of Birth'], complete: false }
		],
		[
			'all four fields',
			{ firstName: 'Ana', lastName: 'Reyes', phoneNumber: '0400 000 000', dateOfBirth: '1990-01-31' },
			{ percent: 100, missing: [], complete: true }
		],
		[
			'blank and null values',
			{ firstName: '  ', lastName: null, phoneNumber: '', dateOfBirth: '1990-01-31' },
			{ percent: 25, missing: ['First Name', 'Last Name', 'Phone Number'], complete: false }
		],
		[
			'three of four',
			{ firstName: 'Ana', lastName: 'Reyes', phoneNumber: '0400' },
			{ percent: 75, missing: ['Date of Birth'], complete: false }
		],
		[
			'no user',
			null,
			{ percent: 0, missing: ['First Name', 'Last Name', 'Phone Number', 'Date of Birth'], complete: false }
		]
	])('%s', (_case, user, expected) => {
		expect(profileCompleteness(user)).toEqual(expected);
	});
});
