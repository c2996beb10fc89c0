import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStreamHost } from '$test/fake-host';
import { fakeService } from '$test/fake-service';
import { HOST_EVENT } from '$lib/core/native';
import { forgetStreamTickets } from '$lib/core/native-fetch';
import { UploadList } from './upload-list.svelte';

function file(name: string, size: number): File {
	return new File([new Uint8Array(size)], name);
}

describe('upload list', () => {
	beforeEach(() => forgetStreamTickets());

	it('runs files in parallel, each entry ending uploaded or failed on its own', async () => {
		fakeService(
			{ status: 200, body: { success: true, documentId: 'd1', key: 'documents/a' } },
			{ status: 403, body: { error: 'Storage limit exceeded for your organisation' } }
		);
		const failures: string[] = [];
		const list = new UploadList();
		const first = list.add(file('a.pdf', 5), 'documents/a', { onError: (_entry, message) => failures.push(message) });
		const second = list.add(file('b.png', 5), 'documents/b', { onError: (_entry, message) => failures.push(message) });
		expect(list.entries.map((entry) => entry.uploadStatus)).toEqual(['uploading', 'uploading']);
		expect(list.uploading).toBe(true);
		await Promise.all([first.done, second.done]);

		expect(list.get(first.id)).toMatchObject({ documentId: 'd1', uploadStatus: 'uploaded', progress: 100, type: 'application/pdf' });
		expect(list.get(second.id)).toMatchObject({
			documentId: '',
			uploadStatus: 'error',
			error: 'Storage limit exceeded for your organisation',
			type: 'image/png'
		});
		expect(failures).toEqual(['Storage limit exceeded for your organisation']);
		expect(list.uploading).toBe(false);
	});

	it('follows the host progress of a chosen file, and cancel ends the entry without a failure notice', async () => {
		const host = new FakeStreamHost().install();
		host.held = true;
		let now = 1000;
		const list = new UploadList(() => now);
		const onError = vi.fn();
		const { id, done } = list.add({ handle: 'file-1', name: 'scan.pdf', size: 1000, type: 'application/pdf' }, 'documents/s', {
			onError
		});
		await vi.waitFor(() => expect(host.requests).toHaveLength(1));
		now = 2000;
		window.dispatchEvent(
			new CustomEvent(HOST_EVENT, {
				detail: { event: 'http-upload-progress', payload: { ticket: host.requests[0]!.ticket, sent: 440, total: 1100 } }
			})
		);
		expect(list.get(id)).toMatchObject({ progress: 40, lastLoaded: 400, lastTime: 2000, uploadStatus: 'uploading' });
		expect(list.get(id)!.speed).toBeGreaterThan(0);

		list.cancel(id);
		expect(await done).toBeNull();
		expect(list.get(id)).toMatchObject({ uploadStatus: 'error', error: 'Upload cancelled' });
		expect(onError).not.toHaveBeenCalled();
		list.remove(id);
		expect(list.entries).toEqual([]);
	});
});
