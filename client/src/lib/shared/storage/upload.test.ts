import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStreamHost, type FakeStreamRequest } from '$test/fake-host';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import { HOST_EVENT } from '$lib/core/native';
import { forgetStreamTickets } from '$lib/core/native-fetch';
import type { ChosenFile } from '$lib/core/native-files';
import { MULTIPART_THRESHOLD, PART_SIZE } from './parts';
import type { UploadProgress } from './progress';
import { deleteStoredFile, simpleUpload, uploadPersonal, uploadWithProgress } from './upload';

/** A file of any size whose slices are a few bytes naming their range: no real gigabytes. */
function fakeFile(name: string, size: number, type = ''): File & { slices: [number, number][] } {
	const slices: [number, number][] = [];
	return {
		name,
		size,
		type,
		slices,
		slice(start = 0, end = size) {
			slices.push([start, end]);
			return new Blob([`bytes ${start}-${end}`]);
		}
	} as unknown as File & { slices: [number, number][] };
}

const KEY = 'documents/ID-big.ifc';

function presigned(count: number): FakeAnswer {
	return {
		status: 200,
		body: {
			success: true,
			uploadId: 'up-1',
			parts: Array.from({ length: count }, (_, i) => ({
				partNumber: i + 1,
				presignedUrl: `https://service.test/api/files/parts/up-1/${i + 1}?sig=secret`
			}))
		}
	};
}
const part = (n: number, status = 204): FakeAnswer => ({ status, body: '', headers: [['ETag', `"etag-${n}"`]] });
const completed: FakeAnswer = { status: 200, body: { success: true, documentId: 42, key: KEY } };

describe('multipart upload', () => {
	beforeEach(() => forgetStreamTickets());

	it.each([
		[MULTIPART_THRESHOLD, 5, PART_SIZE],
		[629_145_601, 7, 1]
	])('%s bytes go in %s parts, the last of %s bytes, in order, then complete', async (size, count, lastSize) => {
		const { sent } = fakeService(presigned(count), ...Array.from({ length: count }, (_, i) => part(i + 1)), completed);
		const file = fakeFile('big.IFC', size);
		const progress: UploadProgress[] = [];

		const stored = await uploadWithProgress(file, {
			key: KEY,
			projectId: 'p1',
			organisationId: 'o1',
			onProgress: (p) => progress.push(p)
		});

		expect(stored).toEqual({ documentId: '42', key: KEY });
		expect(sent[0]).toEqual({
			method: 'POST',
			path: '/api/files/presigned-multipart-url',
			body: { key: KEY, contentType: 'application/ifc', fileSize: size, partCount: count, projectId: 'p1', organisationId: 'o1' }
		});
		const puts = sent.slice(1, 1 + count);
		expect(puts.map((request) => request.method)).toEqual(Array(count).fill('PUT'));
		expect(puts.map((request) => request.path)).toEqual(
			Array.from({ length: count }, (_, i) => `/api/files/parts/up-1/${i + 1}?sig=secret`)
		);
		expect(file.slices).toEqual(
			Array.from({ length: count }, (_, i) => [i * PART_SIZE, Math.min((i + 1) * PART_SIZE, size)])
		);
		expect(file.slices.at(-1)![1] - file.slices.at(-1)![0]).toBe(lastSize);
		expect(puts[0]!.body).toBe(`bytes 0-${PART_SIZE}`);
		expect(sent.at(-1)).toEqual({
			method: 'POST',
			path: '/api/files/complete-multipart-upload',
			body: {
				uploadId: 'up-1',
				key: KEY,
				parts: Array.from({ length: count }, (_, i) => ({ partNumber: i + 1, etag: `"etag-${i + 1}"` })),
				projectId: 'p1',
				organisationId: 'o1',
				fileName: 'big.IFC',
				contentType: 'application/ifc',
				contentLength: size
			}
		});
		const percents = progress.map((p) => p.progress);
		expect(percents[0]).toBe(0);
		expect(percents.at(-1)).toBe(100);
		expect([...percents].sort((a, b) => a - b)).toEqual(percents);
	});

	it.each([
		['a part answered 200 without an ETag', [presigned(5), part(1), { status: 200, body: '' }], 'No ETag returned from part upload'],
		['a part answered 500', [presigned(5), part(1), part(2, 500)], 'Part 2 upload failed: 500'],
		['a part that never reaches storage', [presigned(5), part(1), 'unreachable'], 'Part 2 network error'],
		['the service refusing the start with its text', [{ status: 403, body: { error: 'Storage limit reached' } }], 'Storage limit reached'],
		['the service refusing the start without text', [{ status: 500, body: {} }], 'Failed to get multipart upload URLs'],
		['an answer listing too few parts', [presigned(4)], 'Failed to get multipart upload URLs'],
		[
			'a failed completion',
			[presigned(5), part(1), part(2), part(3), part(4), part(5), { status: 500, body: { error: 'x' } }],
			'Failed to complete multipart upload'
		]
	] as [string, FakeAnswer[], string][])('%s fails the file', async (_case, answers, message) => {
		const { sent } = fakeService(...answers);
		await expect(uploadWithProgress(fakeFile('big.pdf', MULTIPART_THRESHOLD), { key: KEY })).rejects.toThrow(message);
		// No retries: nothing is sent after the first failure.
		expect(sent.length).toBeLessThanOrEqual(answers.length);
	});

	it('a part answered 204 with an ETag counts as sent', async () => {
		fakeService(presigned(5), part(1, 204), part(2, 200), part(3, 204), part(4, 204), part(5, 204), completed);
		await expect(uploadWithProgress(fakeFile('big.pdf', MULTIPART_THRESHOLD), { key: KEY })).resolves.toEqual({
			documentId: '42',
			key: KEY
		});
	});

	it('checks for cancellation before each part and sends nothing more', async () => {
		const { sent } = fakeService(presigned(5), part(1), part(2), completed);
		const controller = new AbortController();
		const upload = uploadWithProgress(fakeFile('big.pdf', MULTIPART_THRESHOLD), {
			key: KEY,
			signal: controller.signal,
			onProgress: (p) => {
				if (p.loaded >= PART_SIZE) controller.abort();
			}
		});
		await expect(upload).rejects.toThrow('Upload cancelled');
		expect(sent.filter((request) => request.method === 'PUT')).toHaveLength(1);
		expect(sent.some((request) => request.path.includes('complete'))).toBe(false);
	});
});

describe('uploads from a file the desktop host holds', () => {
	beforeEach(() => forgetStreamTickets());
	afterEach(() => vi.unstubAllGlobals());

	const chosen: ChosenFile = { handle: 'file-1', name: 'Site Plan.pdf', size: 629_145_601, type: 'application/pdf' };

	function storageHost(hold?: (request: FakeStreamRequest) => boolean): FakeStreamHost {
		const host: FakeStreamHost = new FakeStreamHost((request) => {
			if (request.url.endsWith('/presigned-multipart-url')) {
				const answer = presigned(7) as { body: unknown };
				return Response.json(answer.body);
			}
			if (request.url.includes('/parts/')) {
				return new Response(null, { status: 204, headers: { ETag: `"e-${request.url.split('/').pop()}"` } });
			}
			if (request.url.includes('/complete-multipart-upload')) return Response.json({ success: true, documentId: 'd9', key: KEY });
			return Response.json({ success: true, documentId: 'd1', key: 'documents/x' });
		}).install();
		if (hold) {
			const respond = host.fetch;
			vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
				const described = JSON.parse(decodeURIComponent(new Headers(init?.headers).get('Mavoli-Request') ?? '{}'));
				host.held = hold(described as FakeStreamRequest);
				return respond(input, init);
			});
		}
		return host;
	}

	it('sends each part as a byte range of the file, with the host reporting progress', async () => {
		const host = storageHost();
		const stored = await uploadWithProgress(chosen, { key: KEY });
		expect(stored).toEqual({ documentId: 'd9', key: KEY });
		const parts = host.requests.filter((request) => request.method === 'PUT');
		expect(parts.map((request) => [request.bodyFile, (request as unknown as Record<string, unknown>).bodyOffset, (request as unknown as Record<string, unknown>).bodyLength])).toEqual(
			Array.from({ length: 7 }, (_, i) => ['file-1', i * PART_SIZE, i === 6 ? 1 : PART_SIZE])
		);
		expect(parts.every((request) => request.body === null)).toBe(true);
	});

	it('turns the host progress of the running part into file progress, and cancels mid-part', async () => {
		const host = storageHost((request) => request.url.endsWith('/parts/up-1/2?sig=secret'));
		const controller = new AbortController();
		const progress: UploadProgress[] = [];
		const upload = uploadWithProgress(chosen, { key: KEY, signal: controller.signal, onProgress: (p) => progress.push(p) });
		await vi.waitFor(() => expect(host.requests.some((request) => request.url.includes('/parts/up-1/2'))).toBe(true));
		const running = host.requests.at(-1)!;
		window.dispatchEvent(
			new CustomEvent(HOST_EVENT, {
				detail: { event: 'http-upload-progress', payload: { ticket: running.ticket, sent: PART_SIZE / 2, total: PART_SIZE } }
			})
		);
		// Another request's report is not this upload's.
		window.dispatchEvent(
			new CustomEvent(HOST_EVENT, { detail: { event: 'http-upload-progress', payload: { ticket: 'other', sent: 1, total: 2 } } })
		);
		expect(progress.at(-1)!.loaded).toBe(PART_SIZE * 1.5);
		expect(progress.at(-1)!.progress).toBeCloseTo((PART_SIZE * 1.5 * 100) / chosen.size);
		controller.abort();
		await expect(upload).rejects.toThrow('Upload cancelled');
		expect(host.argsOf('http.stream_cancel')).toContainEqual({ ticket: running.ticket });
	});

	it('sends a small chosen file as one form with the file streamed by the host', async () => {
		const host = storageHost();
		const small = { ...chosen, size: 1000 };
		const stored = await uploadWithProgress(small, { key: 'documents/ID-Site-Plan.pdf', projectId: 'p1', organisationId: 'o1' });
		expect(stored).toEqual({ documentId: 'd1', key: 'documents/x' });
		const [request] = host.requests;
		expect(request!.url).toBe(
			'https://service.test/api/files/storage?key=documents%2FID-Site-Plan.pdf&contentType=application%2Fpdf&projectId=p1&organisationId=o1'
		);
		expect(request!.multipart).toEqual([{ name: 'file', file: 'file-1', filename: 'Site Plan.pdf', type: 'application/pdf' }]);
	});
});

describe('upload in one request', () => {
	beforeEach(() => forgetStreamTickets());

	it('sends one byte below the threshold as a single form to the storage route', async () => {
		const { sent } = fakeService({ status: 200, body: { success: true, documentId: 'd1', key: 'documents/k' } });
		const progress: UploadProgress[] = [];
		const file = fakeFile('model.IFC', MULTIPART_THRESHOLD - 1);
		const stored = await uploadWithProgress(file, { key: 'documents/k', onProgress: (p) => progress.push(p) });
		expect(stored).toEqual({ documentId: 'd1', key: 'documents/k' });
		expect(sent).toHaveLength(1);
		expect(sent[0]!.path).toBe('/api/files/storage?key=documents%2Fk&contentType=application%2Fifc');
		expect(String(sent[0]!.body)).toContain('name="file"; filename="model.IFC"');
		// Bytes the page holds inside the desktop give no running amount: indeterminate until done.
		expect(progress[0]!.progress).toBe(-1);
		expect(progress.at(-1)!.progress).toBe(100);
	});

	it.each([
		[{ status: 403, body: { error: 'Your organisation has used its storage' } }, 'Your organisation has used its storage'],
		[{ status: 403, body: {} }, 'Storage limit exceeded'],
		[{ status: 400, body: { error: 'Invalid key' } }, 'Invalid key'],
		[{ status: 200, body: 'not json' }, 'Failed to parse response'],
		['unreachable', 'Network error during upload']
	] as [FakeAnswer, string][])('%o fails with "%s"', async (answer, message) => {
		fakeService(answer);
		await expect(uploadWithProgress(fakeFile('a.pdf', 10), { key: 'documents/a' })).rejects.toThrow(message);
	});
});

describe('simple and personal uploads, delete', () => {
	beforeEach(() => forgetStreamTickets());

	it('simple upload keys the file under its prefix and fails with the status', async () => {
		const { sent } = fakeService({ status: 200, body: { success: true, documentId: 'd2', key: 'k' } }, { status: 500, body: {} });
		await simpleUpload(fakeFile('logo.png', 10, 'image/png'), 'logos/');
		expect(sent[0]!.path).toMatch(/^\/api\/files\/storage\?key=logos%2F[A-Za-z0-9_-]{21}\.png&contentType=image%2Fpng$/);
		await expect(simpleUpload(fakeFile('logo.png', 10), 'logos/')).rejects.toThrow('Upload failed: 500');
	});

	it('personal upload asks for an address under the caller, then PUTs the bytes there', async () => {
		const { sent } = fakeService(
			{ status: 200, body: { success: true, url: 'https://service.test/api/files/personal-upload/abc?sig=s' } },
			{ status: 200, body: '' }
		);
		const stored = await uploadPersonal(fakeFile('passport', 10), 'u7');
		expect(stored.key).toMatch(/^personal-documents\/u7\/[A-Za-z0-9_-]{21}$/);
		expect(stored.contentType).toBe('application/octet-stream');
		expect(sent[0]).toEqual({
			method: 'POST',
			path: '/api/files/personal-presigned-url',
			body: { key: stored.key, contentType: 'application/octet-stream' }
		});
		expect(sent[1]).toMatchObject({ method: 'PUT', path: '/api/files/personal-upload/abc?sig=s' });
	});

	it.each([
		[[{ status: 403, body: { error: 'Not yours' } }], 'Not yours'],
		[[{ status: 500, body: {} }], 'Failed to get upload URL'],
		[[{ status: 200, body: { success: true, url: 'https://service.test/u' } }, { status: 403, body: '' }], 'Upload to storage failed']
	] as [FakeAnswer[], string][])('personal upload failure %#: "%s"', async (answers, message) => {
		fakeService(...answers);
		await expect(uploadPersonal(fakeFile('id.pdf', 10), 'u7')).rejects.toThrow(message);
	});

	it('deletes by key and reports a refusal with its status', async () => {
		const { sent } = fakeService({ status: 200, body: { success: true } }, { status: 404, body: {} });
		await deleteStoredFile('documents/ID-a b.pdf');
		expect(sent[0]).toEqual({ method: 'DELETE', path: '/api/files/storage?key=documents%2FID-a+b.pdf', body: undefined });
		await expect(deleteStoredFile('documents/x')).rejects.toThrow('Delete failed: 404');
	});
});
