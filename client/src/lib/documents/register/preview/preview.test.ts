import { describe, expect, it } from 'vitest';
import { previewKind, previewPath } from './preview-kind';

describe('previewKind', () => {
	it.each([
		['application/pdf', 'x.bin', 'pdf'],
		['application/pdf; charset=binary', null, 'pdf'],
		['IMAGE/PNG', 'plan', 'image'],
		['image/svg+xml', 'logo.svg', 'none'],
		['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'sheet.pdf', 'none'],
		[null, 'Drawing.PDF', 'pdf'],
		['application/octet-stream', 'photo.JPEG', 'image'],
		['', 'model.dwg', 'none'],
		[undefined, undefined, 'none']
	])('%s / %s → %s', (type, name, expected) => {
		expect(previewKind(type, name)).toBe(expected);
	});

	it('escapes the id in the path', () => {
		expect(previewPath('a/b')).toBe('/api/documents/a%2Fb/preview');
	});
});
