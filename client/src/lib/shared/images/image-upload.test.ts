// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { imageExtension, imageUploadForm, isImageFile } from './image-upload';

describe('imageExtension', () => {
	it.each([
		['image/png', 'a.bin', 'png'],
		['image/jpeg', 'a', 'jpg'],
		['image/webp', 'a.png', 'webp'],
		['', 'Photo.JPEG', 'jpg'],
		['', 'logo.Png', 'png'],
		['application/octet-stream', 'noext', 'png']
	])('%s named %s → %s', (type, name, expected) => {
		expect(imageExtension({ type, name })).toBe(expected);
	});
});

describe('isImageFile', () => {
	it.each([
		['image/png', 'x.png', true],
		['', 'x.jpeg', true],
		['application/pdf', 'x.pdf', false],
		['text/plain', 'x.txt', false]
	])('%s %s → %s', (type, name, expected) => {
		expect(isImageFile({ type, name })).toBe(expected);
	});
});

describe('imageUploadForm', () => {
	it('names the file after its kind and carries the owner and kind', () => {
		const file = new File([new Uint8Array([1, 2, 3])], 'My Company Logo.jpeg', { type: 'image/jpeg' });
		const form = imageUploadForm(file, 'logo', { organisationId: 'o1' });
		expect(form.get('organisationId')).toBe('o1');
		expect(form.get('type')).toBe('logo');
		const sent = form.get('file') as File;
		expect(sent.name).toBe('logo.jpg');
		expect(sent.size).toBe(3);
	});
});
