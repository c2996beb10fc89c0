import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubWeb } from '$test/fake-host';
import { MULTIPART_THRESHOLD } from './parts';
import type { UploadProgress } from './progress';
import { uploadWithProgress } from './upload';

type Outcome = { status: number; body?: string; etag?: string } | 'network';

/** A browser request as the upload sees it: answers in order, with upload progress on the way. */
class FakeXhr {
	static outcomes: Outcome[] = [];
	static sent: { method: string; url: string; withCredentials: boolean; body: unknown; headers: Record<string, string> }[] = [];
	static hold = false;
	static running: FakeXhr | null = null;
	upload: { onprogress: ((event: { lengthComputable: boolean; loaded: number; total: number }) => void) | null } = {
		onprogress: null
	};
	onload: (() => void) | null = null;
	onerror: (() => void) | null = null;
	onabort: (() => void) | null = null;
	withCredentials = false;
	status = 0;
	statusText = '';
	responseText = '';
	#method = '';
	#url = '';
	#etag: string | null = null;
	#headers: Record<string, string> = {};

	open(method: string, url: string) {
		this.#method = method;
		this.#url = url;
	}
	setRequestHeader(name: string, value: string) {
		this.#headers[name] = value;
	}
	getResponseHeader(name: string) {
		return name.toLowerCase() === 'etag' ? this.#etag : null;
	}
	abort() {
		this.onabort?.();
	}
	send(body: unknown) {
		FakeXhr.sent.push({ method: this.#method, url: this.#url, withCredentials: this.withCredentials, body, headers: this.#headers });
		FakeXhr.running = this;
		if (FakeXhr.hold) return;
		const outcome = FakeXhr.outcomes.shift() ?? { status: 500 };
		queueMicrotask(() => {
			if (outcome === 'network') return this.onerror?.();
			this.upload.onprogress?.({ lengthComputable: true, loaded: 50, total: 100 });
			this.upload.onprogress?.({ lengthComputable: true, loaded: 100, total: 100 });
			this.status = outcome.status;
			this.statusText = outcome.status === 200 ? 'OK' : 'Bad';
			this.responseText = outcome.body ?? '';
			this.#etag = outcome.etag ?? null;
			this.onload?.();
		});
	}
}

function fakeFile(name: string, size: number): File {
	return { name, size, type: '', slice: (start: number, end: number) => new Blob([`${start}-${end}`]) } as unknown as File;
}

describe('uploads in a browser', () => {
	beforeEach(() => {
		stubWeb();
		vi.stubGlobal('XMLHttpRequest', FakeXhr);
		FakeXhr.outcomes = [];
		FakeXhr.sent = [];
		FakeXhr.hold = false;
	});
	afterEach(() => vi.unstubAllGlobals());

	it('sends a form with the session and follows its upload progress', async () => {
		FakeXhr.outcomes = [{ status: 200, body: JSON.stringify({ success: true, documentId: 'd1', key: 'documents/a' }) }];
		const progress: UploadProgress[] = [];
		const stored = await uploadWithProgress(new File(['x'.repeat(100)], 'a.pdf'), { key: 'documents/a', onProgress: (p) => progress.push(p) });
		expect(stored).toEqual({ documentId: 'd1', key: 'documents/a' });
		expect(FakeXhr.sent[0]).toMatchObject({ method: 'POST', url: '/api/files/storage?key=documents%2Fa&contentType=application%2Fpdf', withCredentials: true });
		expect(FakeXhr.sent[0]!.body).toBeInstanceOf(FormData);
		expect(progress.map((p) => p.progress)).toEqual([0, 50, 100, 100]);
	});

	it.each([
		[[{ status: 200, body: 'oops' }], 'Failed to parse response'],
		[[{ status: 502, body: '' }], 'Upload failed: Bad'],
		[['network'], 'Network error during upload']
	] as [Outcome[], string][])('a single upload answered %o fails with "%s"', async (outcomes, message) => {
		FakeXhr.outcomes = outcomes;
		await expect(uploadWithProgress(new File(['x'], 'a.pdf'), { key: 'documents/a' })).rejects.toThrow(message);
	});

	it('sends parts to their presigned addresses without the session, reading the exposed ETag', async () => {
		const parts = Array.from({ length: 5 }, (_, i) => ({ partNumber: i + 1, presignedUrl: `https://storage.test/p/${i + 1}` }));
		vi.stubGlobal('fetch', async (input: RequestInfo | URL) =>
			String(input).endsWith('/presigned-multipart-url')
				? Response.json({ success: true, uploadId: 'u', parts })
				: Response.json({ success: true, documentId: 'd5', key: 'documents/big' })
		);
		FakeXhr.outcomes = Array.from({ length: 5 }, (_, i) => ({ status: 200, etag: `"e${i + 1}"` }));
		await expect(uploadWithProgress(fakeFile('big.bin', MULTIPART_THRESHOLD), { key: 'documents/big' })).resolves.toEqual({
			documentId: 'd5',
			key: 'documents/big'
		});
		expect(FakeXhr.sent.map((request) => [request.method, request.url, request.withCredentials])).toEqual(
			parts.map((part) => ['PUT', part.presignedUrl, false])
		);
		expect(FakeXhr.sent[0]!.headers).toEqual({ 'Content-Type': 'application/octet-stream' });
	});

	it('aborts a running request when cancelled', async () => {
		FakeXhr.hold = true;
		const controller = new AbortController();
		const upload = uploadWithProgress(new File(['x'], 'a.pdf'), { key: 'documents/a', signal: controller.signal });
		await vi.waitFor(() => expect(FakeXhr.sent).toHaveLength(1));
		controller.abort();
		await expect(upload).rejects.toThrow('Upload cancelled');
	});
});
