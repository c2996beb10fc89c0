import { describe, expect, it } from 'vitest';
import { refusedStatus, viewedFileAddress, viewerFileKind } from './viewed-file';

describe('viewerFileKind', () => {
	it.each([
		['application/pdf', 'a.bin', 'pdf'],
		['image/webp', null, 'image'],
		['image/svg+xml', 'logo.svg', 'other'],
		['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', null, 'spreadsheet'],
		['text/csv; charset=utf-8', null, 'csv'],
		['application/octet-stream', 'Schedule.XLSX', 'spreadsheet'],
		[null, 'levels.csv', 'csv'],
		[null, 'old.xls', 'spreadsheet'],
		['', 'model.dwg', 'other'],
		[undefined, 'no-ending', 'other']
	])('%s / %s → %s', (type, name, kind) => {
		expect(viewerFileKind(type, name)).toBe(kind);
	});
});

describe('viewedFileAddress', () => {
	it.each([
		[{ id: 'd1' }, '/api/documents/d1/download?preview=true'],
		[{ id: 'a/b', storageKey: null }, '/api/documents/a%2Fb/download?preview=true'],
		[{ id: 'm', storageKey: 'mail-attachments/2026/12/plan #2.pdf' }, '/api/files/mail-attachments/2026/12/plan%20%232.pdf?preview=true'],
		[{ id: 's', storageKey: 'org/photos/site?.png' }, '/api/files/storage/org/photos/site%3F.png?preview=true']
	])('%j → %s', (document, address) => {
		expect(viewedFileAddress(document)).toBe(address);
	});

	it.each([['org/../secrets'], ['mail-attachments/../../x'], ['/absolute'], ['a//b']])('refuses the key %s', (storageKey) => {
		expect(() => viewedFileAddress({ id: 'x', storageKey })).toThrow('Not a storage key');
	});

	it('reads the status of a refused download', () => {
		expect(refusedStatus(new Error('Download failed: 404'))).toBe(404);
		expect(refusedStatus(new Error('network down'))).toBeNull();
	});
});
