import { describe, expect, it } from 'vitest';
import { storedFileAddress } from './addresses';
import { formatBytes } from './bytes';
import { contentTypeFor } from './content-types';
import { dispositionFileName, fileExtension, sanitiseFileName } from './file-names';
import { ID_ALPHABET, randomId } from './ids';
import {
	claimCommentKey,
	claimComplianceKey,
	contractKey,
	documentKey,
	mailAttachmentKey,
	personalKey,
	prefixedKey,
	progressClaimJustificationKey,
	progressClaimNoteKey,
	whiteboardImageKey
} from './keys';
import { MULTIPART_THRESHOLD, PART_SIZE, partRange, planParts, usesMultipart } from './parts';

describe('random ids', () => {
	it('are 21 characters of the URL-safe alphabet and differ between calls', () => {
		const ids = Array.from({ length: 200 }, () => randomId());
		for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9_-]{21}$/);
		expect(new Set(ids).size).toBe(ids.length);
		expect(new Set(ID_ALPHABET).size).toBe(64);
	});
});

describe('file names', () => {
	it.each([
		['Site Plan #3 (rev A).pdf', 'Site-Plan-3-(rev-A).pdf'],
		['a  \t b.txt', 'a-b.txt'],
		['50% off & more!.doc', '50-off-more-.doc'],
		[`q"u'o:t@e+s\`|=.png`, 'q-u-o-t-e-s-.png'],
		['{x}\\<y>*?/$z', '-x-y-z'],
		['keep_this.name(1).PDF', 'keep_this.name(1).PDF'],
		['a---b', 'a-b']
	])('%s -> %s', (name, expected) => {
		expect(sanitiseFileName(name)).toBe(expected);
	});

	it.each([
		['plan.pdf', 'pdf'],
		['archive.tar.gz', 'gz'],
		['README', ''],
		['notes.', ''],
		['odd.ex/t', ''],
		['.hidden', 'hidden']
	])('extension of %s is "%s"', (name, expected) => {
		expect(fileExtension(name)).toBe(expected);
	});
});

describe('storage keys', () => {
	const id = 'ID';
	it.each([
		[documentKey('Site Plan #3 (rev A).pdf', id), 'documents/ID-Site-Plan-3-(rev-A).pdf'],
		[mailAttachmentKey('scan.JPG', id), 'mail-attachments/ID.JPG'],
		[mailAttachmentKey('no extension', id), 'mail-attachments/ID'],
		[contractKey(12, 'Deed v2.pdf', id), 'contracts/12/ID-Deed-v2.pdf'],
		[progressClaimNoteKey('c1', 'k2', 'n.txt', id), 'contracts/c1/progress-claims/k2/notes/ID-n.txt'],
		[progressClaimJustificationKey('c1', 'k2', 'j.pdf', id), 'contracts/c1/progress-claims/k2/justifications/ID-j.pdf'],
		[claimComplianceKey('k2', 'c.pdf', id), 'contracts/k2/compliance/ID-c.pdf'],
		[claimCommentKey('k2', 'c.pdf', id), 'contracts/k2/comments/ID-c.pdf'],
		[whiteboardImageKey('w1', 'f1', 'image/jpeg'), 'whiteboards/w1/files/f1.jpeg'],
		[whiteboardImageKey('w1', 'f1', ''), 'whiteboards/w1/files/f1.png'],
		[whiteboardImageKey('w1', 'f1', 'image/../x'), 'whiteboards/w1/files/f1.png'],
		// One extension rule for personal documents: ".{ext}" only when the name has one.
		[personalKey('u7', 'passport.pdf', id), 'personal-documents/u7/ID.pdf'],
		[personalKey('u7', 'passport', id), 'personal-documents/u7/ID'],
		[prefixedKey('avatars/', 'me.png', id), 'avatars/ID.png'],
		[prefixedKey('logos/', 'logo', id), 'logos/ID']
	])('%s', (key, expected) => {
		expect(key).toBe(expected);
	});

	it('draws a fresh random id when none is given', () => {
		expect(documentKey('a.pdf')).toMatch(/^documents\/[A-Za-z0-9_-]{21}-a\.pdf$/);
		expect(documentKey('a.pdf')).not.toBe(documentKey('a.pdf'));
	});

	it.each([
		() => personalKey('../admin', 'x.pdf'),
		() => personalKey('', 'x.pdf'),
		() => contractKey('..', 'x.pdf'),
		() => whiteboardImageKey('w/1', 'f', 'image/png'),
		() => prefixedKey('/etc/', 'x'),
		() => prefixedKey('a/../b/', 'x')
	])('refuses ids and prefixes that would leave their folder (%#)', (make) => {
		expect(make).toThrow(/Invalid/);
	});
});

describe('content types', () => {
	it.each([
		['model.IFC', '', 'application/ifc'],
		['model.ifc', undefined, 'application/ifc'],
		['photo.JpEg', '', 'image/jpeg'],
		['sheet.xlsx', '', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
		['drawing.svg', null, 'image/svg+xml'],
		['archive.rar', '', 'application/x-rar-compressed'],
		['unknown.xyz', '', 'application/octet-stream'],
		['noextension', '', 'application/octet-stream'],
		['plan.pdf', 'application/x-custom', 'application/x-custom']
	])('%s reported as %s -> %s', (name, reported, expected) => {
		expect(contentTypeFor(name, reported)).toBe(expected);
	});
});

describe('byte format', () => {
	it.each([
		[0, '0 B'],
		[1, '1 B'],
		[1023, '1023 B'],
		[1024, '1 KB'],
		[1536, '1.5 KB'],
		[2048, '2 KB'],
		[1.5 * 1024 * 1024, '1.5 MB'],
		[524_288_000, '500 MB'],
		[5 * 1024 ** 3, '5 GB'],
		[1024 ** 4, '1 TB'],
		[3.25 * 1024 ** 5, '3328 TB'],
		[0.5, '0.5 B'],
		[1100, '1.1 KB'],
		[Number.NaN, '—'],
		[Number.POSITIVE_INFINITY, '—'],
		[-5, '—']
	])('%s -> %s', (bytes, expected) => {
		expect(formatBytes(bytes)).toBe(expected);
	});
});

describe('part planning', () => {
	it.each([
		[MULTIPART_THRESHOLD - 1, false, 0],
		[MULTIPART_THRESHOLD, true, 5],
		[629_145_601, true, 7],
		[5 * 1024 ** 3, true, 52]
	])('%s bytes: multipart %s in %s parts', (size, multipart, count) => {
		expect(usesMultipart(size)).toBe(multipart);
		if (multipart) expect(planParts(size)).toHaveLength(count);
	});

	it('covers the file exactly, every part but the last a full part', () => {
		const parts = planParts(629_145_601);
		expect(parts[0]).toEqual({ partNumber: 1, start: 0, end: PART_SIZE });
		expect(parts[6]).toEqual({ partNumber: 7, start: 6 * PART_SIZE, end: 629_145_601 });
		expect(parts[6]!.end - parts[6]!.start).toBe(1);
		for (let i = 1; i < parts.length; i++) expect(parts[i]!.start).toBe(parts[i - 1]!.end);
		expect(planParts(0)).toEqual([]);
	});

	it('gives the range of a part the service lists, refusing parts outside the file', () => {
		expect(partRange(MULTIPART_THRESHOLD, 5)).toEqual({ partNumber: 5, start: 4 * PART_SIZE, end: 5 * PART_SIZE });
		expect(() => partRange(MULTIPART_THRESHOLD, 6)).toThrow('outside');
		expect(() => partRange(MULTIPART_THRESHOLD, 0)).toThrow('outside');
		expect(() => planParts(-1)).toThrow('Invalid');
	});
});

describe('stored-file addresses', () => {
	it.each([
		['documents/ID-a b.pdf', {}, '/api/files/storage/documents/ID-a%20b.pdf'],
		['documents/ID-a.pdf', { preview: true }, '/api/files/storage/documents/ID-a.pdf?preview=true'],
		['documents/ID-a.pdf', { download: true }, '/api/files/storage/documents/ID-a.pdf?download=true'],
		['mail-attachments/ID.png', { preview: true }, '/api/files/mail-attachments/ID.png?preview=true'],
		['contracts/1/ID-x#1?.pdf', {}, '/api/files/storage/contracts/1/ID-x%231%3F.pdf']
	])('%s %o -> %s', (key, options, expected) => {
		expect(storedFileAddress(key, options)).toBe(expected);
	});
});

describe('saved file names from Content-Disposition', () => {
	it.each([
		['attachment; filename="Site plan.pdf"', 'x.pdf', 'Site plan.pdf'],
		[`attachment; filename*=UTF-8''Pl%C3%A4n%20A.pdf; filename="fallback.pdf"`, 'x.pdf', 'Plän A.pdf'],
		['attachment; filename="../../etc/passwd"', 'x.pdf', 'passwd'],
		['attachment; filename="a\\"b.pdf"', 'x.pdf', 'a"b.pdf'],
		['attachment; filename=".."', 'x.pdf', 'x.pdf'],
		[`attachment; filename*=UTF-8''%E0%A4%A`, 'x.pdf', 'x.pdf'],
		['inline', 'Drawing A-101.pdf', 'Drawing A-101.pdf'],
		[null, '', 'download']
	])('%s (fallback %s) -> %s', (header, fallback, expected) => {
		expect(dispositionFileName(header, fallback)).toBe(expected);
	});
});
