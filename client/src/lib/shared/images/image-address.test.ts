import { describe, expect, it } from 'vitest';
import { stubDesktop, stubWeb } from '$test/fake-host';
import { firstImage, imageAddress } from './image-address';

const noCommands = async () => null;

describe('imageAddress', () => {
	it.each([
		['https://cdn.example.com/logo.png', 'https://cdn.example.com/logo.png'],
		['http://cdn.example.com/logo.png', 'http://cdn.example.com/logo.png'],
		['blob:app://localhost/1234', 'blob:app://localhost/1234'],
		['/api/organisations/image/org-1/logo.png', 'https://service.test/api/organisations/image/org-1/logo.png'],
		['/api/projects/image/p-1/photo.jpg', 'https://service.test/api/projects/image/p-1/photo.jpg'],
		[
			'organisations/org-1/logo.png',
			'https://service.test/api/organisations/image/organisations/org-1/logo.png'
		],
		['projects/p-1/logo.png?t=17', 'https://service.test/api/projects/image/projects/p-1/logo.png?t=17'],
		['a1b2c3-logo.webp', 'https://service.test/api/organisations/image/a1b2c3-logo.webp'],
		['', null],
		['   ', null],
		[null, null],
		[undefined, null]
	])('on desktop %s → %s', (value, expected) => {
		stubDesktop(noCommands, 'https://service.test/');
		expect(imageAddress(value)).toBe(expected);
	});

	it('keeps service paths relative on the web, where the service serves the interface', () => {
		stubWeb();
		expect(imageAddress('projects/p-1/logo.png')).toBe('/api/projects/image/projects/p-1/logo.png');
		expect(imageAddress('key.png')).toBe('/api/organisations/image/key.png');
	});
});

describe('firstImage', () => {
	it.each([
		[[null, 'logo-url', 'avatar'], 'logo-url'],
		[['', '  ', 'avatar'], 'avatar'],
		[[undefined, null], null]
	])('%j → %s', (values, expected) => {
		expect(firstImage(...values)).toBe(expected);
	});
});
