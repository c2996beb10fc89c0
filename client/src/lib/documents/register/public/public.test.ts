import { describe, expect, it } from 'vitest';
import { fakeService } from '$test/fake-service';
import { loadPublicShare, relativeTime, shareSize, sharedDocument, sharedDocumentLabel } from './public-share';

describe('the public share page', () => {
	it.each([
		[0, '0 Bytes'],
		[512, '512 Bytes'],
		[1536, '1.5 KB'],
		[2_359_296, '2.25 MB'],
		[1_234_567, '1.18 MB'],
		[5 * 1024 ** 4, '5120 GB'],
		[null, '']
	])('size %j is "%s"', (bytes, expected) => {
		expect(shareSize(bytes)).toBe(expected);
	});

	it.each([
		[{ documentNumber: 'A-101', title: 'Plan', fileName: 'a.pdf' }, 'A-101 - Plan'],
		[{ documentNumber: null, title: 'Plan', fileName: 'a.pdf' }, 'Plan'],
		[{ documentNumber: '', title: '', fileName: 'a.pdf' }, 'a.pdf']
	])('%j is listed as "%s"', (fields, expected) => {
		expect(sharedDocumentLabel(sharedDocument.parse({ id: 1, ...fields }))).toBe(expected);
	});

	it('says when the link expires relative to now', () => {
		const now = new Date('2026-07-01T12:00:00Z');
		expect(relativeTime('2026-07-06T12:00:00Z', now)).toBe('in 5 days');
		expect(relativeTime('2026-06-30T12:00:00Z', now)).toBe('1 day ago');
		expect(relativeTime(null, now)).toBe('Unknown');
		expect(relativeTime('soon', now)).toBe('Unknown');
	});

	it.each([
		[{ status: 410, body: { success: false, message: 'Link expired' } }, 'expired'],
		[{ status: 404, body: { success: false } }, 'missing'],
		[{ status: 500, body: { success: false } }, 'failed']
	])('an answer %j opens as %s', async (answer, state) => {
		fakeService(answer);
		expect((await loadPublicShare('tok')).state).toBe(state);
	});

	it('reads a shared link', async () => {
		const service = fakeService({
			status: 200,
			body: {
				success: true,
				token: 'tok',
				link: { projectName: 'Harbour Tower', organisationName: 'Harbourside', expiresAt: '2026-07-06T12:00:00Z', accessCount: 3 },
				createdBy: { firstName: 'Sarah', lastName: 'Mitchell' },
				documents: [{ id: 'd1', documentNumber: 'A-101', title: 'Plan', revision: 'B', contentLength: 1024 }]
			}
		});
		const loaded = await loadPublicShare('a/b');
		expect(service.sent[0]!.path).toBe('/api/public/documents/a%2Fb');
		expect(loaded.state === 'shared' && loaded.share.documents.map((document) => document.id)).toEqual(['d1']);
	});
});
