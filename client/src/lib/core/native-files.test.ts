import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStreamHost } from '$test/fake-host';
import { forgetStreamTickets } from './native-fetch';
import { HOST_EVENT } from './native';
import {
	chooseFiles,
	followChosenFiles,
	handleFor,
	MAX_SLICE_BYTES,
	readFileSlice,
	releaseFile,
	saveDownload,
	uploadFile,
	uploadMultipart,
	type ChosenFile
} from './native-files';

const plan = {
	handle: 'file-1',
	name: 'plan.pdf',
	size: 10,
	type: 'application/pdf',
	bytes: Uint8Array.from({ length: 10 }, (_, i) => i * 3)
};

function hostWithPlan(): FakeStreamHost {
	const host = new FakeStreamHost(() => new Response('{"success":true}')).install();
	host.chosen = [plan];
	return host;
}

describe('native files', () => {
	beforeEach(() => forgetStreamTickets());

	it('chooses through the host and finds the handle of the same file later', async () => {
		const host = hostWithPlan();
		const files = await chooseFiles({ multiple: true, accept: ['.pdf'] });
		expect(host.argsOf('files.choose')).toEqual([{ multiple: true, accept: ['.pdf'] }]);
		expect(files).toEqual([{ handle: 'file-1', name: 'plan.pdf', size: 10, type: 'application/pdf' }]);
		expect(handleFor({ name: 'plan.pdf', size: 10 })?.handle).toBe('file-1');
		expect(handleFor({ name: 'plan.pdf', size: 11 })).toBeUndefined();
		await releaseFile(files[0]!);
		expect(host.argsOf('files.release')).toEqual([{ handle: 'file-1' }]);
		expect(handleFor({ name: 'plan.pdf', size: 10 })).toBeUndefined();
	});

	it('reads slices for previews, never more than the host hands over at once', async () => {
		hostWithPlan();
		const [file] = await chooseFiles();
		expect(await readFileSlice(file!, 2, 4)).toEqual(Uint8Array.of(6, 9, 12, 15));
		expect(await readFileSlice(file!, 8, 4)).toEqual(Uint8Array.of(24, 27));
		await expect(readFileSlice(file!, 0, MAX_SLICE_BYTES + 1)).rejects.toThrow('at most');
	});

	it('learns handles of files the page got from an input or a drop', () => {
		hostWithPlan();
		const seen: ChosenFile[][] = [];
		const stop = followChosenFiles((files) => seen.push(files));
		const dropped = { handle: 'file-9', name: 'photo.jpg', size: 5, type: 'image/jpeg' };
		window.dispatchEvent(
			new CustomEvent(HOST_EVENT, { detail: { event: 'files-dropped', payload: { files: [dropped] } } })
		);
		stop();
		window.dispatchEvent(
			new CustomEvent(HOST_EVENT, {
				detail: { event: 'files-chosen', payload: { files: [{ ...dropped, handle: 'file-10' }] } }
			})
		);
		expect(seen).toEqual([[dropped]]);
		expect(handleFor({ name: 'photo.jpg', size: 5 })?.handle).toBe('file-9');
	});

	it('uploads by handle, as a whole body or as form parts, with no file bytes in the page', async () => {
		const host = hostWithPlan();
		const [file] = await chooseFiles();
		const single = await uploadFile('https://service.test/storage/k1', file!);
		expect(await single.json()).toEqual({ success: true });
		await uploadMultipart('https://service.test/api/documents', [
			{ name: 'title', value: 'Plan' },
			{ name: 'file', file: file!, filename: 'renamed.pdf' }
		]);

		const [put, post] = host.requests;
		expect(put).toMatchObject({ method: 'PUT', url: 'https://service.test/storage/k1', bodyFile: 'file-1', body: null });
		expect(post).toMatchObject({
			method: 'POST',
			body: null,
			multipart: [
				{ name: 'title', value: 'Plan' },
				{ name: 'file', file: 'file-1', filename: 'renamed.pdf' }
			]
		});
	});

	it('uploads a byte range of a chosen file and hears the host report its progress', async () => {
		const host = hostWithPlan();
		host.held = true;
		const [file] = await chooseFiles();
		const heard: [number, number][] = [];
		const controller = new AbortController();
		const upload = uploadFile('https://service.test/part/2', file!, {
			range: { offset: 4, length: 6 },
			signal: controller.signal,
			onProgress: (sent, total) => heard.push([sent, total])
		});
		await vi.waitFor(() => expect(host.requests).toHaveLength(1));
		const [request] = host.requests;
		expect(request).toMatchObject({ method: 'PUT', bodyFile: 'file-1', bodyOffset: 4, bodyLength: 6, reportProgress: true });
		const report = (ticket: string, sent: number) =>
			window.dispatchEvent(
				new CustomEvent(HOST_EVENT, { detail: { event: 'http-upload-progress', payload: { ticket, sent, total: 6 } } })
			);
		report(request!.ticket, 3);
		report('another-ticket', 5);
		expect(heard).toEqual([[3, 6]]);
		controller.abort();
		await expect(upload).rejects.toThrow('Request cancelled');
		expect(host.argsOf('http.stream_cancel')).toEqual([{ ticket: request!.ticket }]);
		report(request!.ticket, 6);
		expect(heard).toEqual([[3, 6]]);
	});

	it('saves a download through the host', async () => {
		const host = hostWithPlan();
		expect(await saveDownload('https://service.test/storage/k1', { name: 'plan.pdf' })).toEqual({
			name: 'plan.pdf',
			size: 3
		});
		expect(host.argsOf('http.download')).toEqual([
			{ url: 'https://service.test/storage/k1', method: 'GET', name: 'plan.pdf' }
		]);
	});
});
