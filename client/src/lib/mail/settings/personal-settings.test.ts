import { describe, expect, it } from 'vitest';
import { entryErrors } from './personal-settings';

describe('personal signatures and templates', () => {
	it.each([
		[{ name: 'Main', content: '<p>Ana</p>' }, {}],
		[{ name: '  ', content: '<p>Ana</p>' }, { name: 'Name is required' }],
		[{ name: 'Main', content: '<p></p><p> </p>' }, { content: 'Content is required' }],
		[{ name: 'Logo', content: '<p><img src="/api/files/mail-attachments/x.png"></p>' }, {}],
		[{ name: '', content: '' }, { name: 'Name is required', content: 'Content is required' }]
	])('%j gives %j', (entry, expected) => {
		expect(entryErrors(entry)).toEqual(expected);
	});
});
