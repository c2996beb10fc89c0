// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCalls, type FakeCallAnswer } from '$test/fake-calls';
import { AttachmentPickerFlow, type PickerInput } from './attachment-picker.svelte';
import { filterItems, searchAllSources, type PickerItem } from './picker-items';
import { parseRecent, RECENT_LIMIT, recentKey, withRecent, type RecentAttachment } from './recent';
import { documentItem, RECORD_SOURCES, readDocuments, type RecordSource, type SourceList } from './sources';

const service = vi.hoisted(() => ({ answers: [] as FakeCallAnswer[], sent: [] as { method: string; path: string; body: unknown }[] }));
vi.mock('$lib/core/service', async (original) => ({
	...(await original<object>()),
	call: (await import('$test/fake-calls')).fakeCall(service)
}));

function fakeService(...answers: FakeCallAnswer[]) {
	Object.assign(service, fakeCalls(...answers));
	return service;
}

const ok = (body: Record<string, unknown>) => ({ status: 200, body: { success: true, ...body } });

function item(id: string, searchText: string): PickerItem {
	return { id, cells: [id], searchText, reference: { referenceType: 'document', referenceId: id, fileName: id }, label: id };
}

function recentEntry(type: string, id: string, timestamp: number): RecentAttachment {
	return { ref: { referenceType: type, referenceId: id, fileName: id }, label: id, timestamp };
}

const REGISTER = {
	documents: {
		data: [
			{ id: 'd2', documentNumber: 'A-101', revision: 'B', documentName: 'Ground Floor Plan', fileName: 'a101.pdf', size: 1536, contentType: 'application/pdf' },
			{ id: 'd3', documentNumber: 'S-001', revision: '0', documentName: null, fileName: 'Footings.pdf', size: null }
		],
		allDocuments: [
			{ id: 'd1', documentNumber: 'A-101', revision: 'A', documentName: 'Ground Floor Plan', fileName: 'a101-a.pdf', size: 1024 },
			{ id: 'd2', documentNumber: 'A-101', revision: 'B', documentName: 'Ground Floor Plan', fileName: 'a101.pdf', size: 1536 },
			{ id: 'd3', documentNumber: 'S-001', revision: '0', documentName: null, fileName: 'Footings.pdf', size: null }
		]
	}
};

describe('search', () => {
	const items = [item('a', 'ground floor plan\u0000a-101'), item('b', 'footings\u0000s-001'), item('c', 'roof plan')];

	it.each([
		{ query: '', ids: ['a', 'b', 'c'] },
		{ query: '  PLAN ', ids: ['a', 'c'] },
		{ query: 's-00', ids: ['b'] },
		{ query: 'basement', ids: [] }
	])('one source, "$query"', ({ query, ids }) => {
		expect(filterItems(items, query).map((found) => found.id)).toEqual(ids);
	});

	it('All Sources shows the first five hits per source with the total, sources without hits left out', () => {
		const many = Array.from({ length: 7 }, (_, i) => item(`m${i}`, `plan ${i}`));
		const result = searchAllSources(
			[
				{ source: 'documents', items: many },
				{ source: 'whiteboards', items: [item('w', 'sketch')] },
				{ source: 'photos', items: [item('p', 'site plan photo')] }
			],
			'plan'
		);
		expect(result.map(({ source, hits, total }) => [source, hits.map((hit) => hit.id), total])).toEqual([
			['documents', ['m0', 'm1', 'm2', 'm3', 'm4'], 7],
			['photos', ['p'], 1]
		]);
		expect(searchAllSources([{ source: 'documents', items: many }], '   ')).toEqual([]);
	});
});

describe('recent attachments', () => {
	it.each([
		{ organisationId: 'o1', projectId: 'p1', key: 'mavoli-recent-attachments-p1' },
		{ organisationId: 'o1', projectId: undefined, key: 'mavoli-recent-attachments-org-o1' },
		{ organisationId: 'o1', projectId: null, key: 'mavoli-recent-attachments-org-o1' },
		{ organisationId: undefined, projectId: undefined, key: 'mavoli-recent-attachments' }
	])('key for organisation $organisationId, project $projectId', ({ organisationId, projectId, key }) => {
		expect(recentKey(organisationId, projectId)).toBe(key);
		expect(recentKey(organisationId, projectId)).not.toMatch(/undefined|null$/);
	});

	it('puts the newest first, keeps one entry per record and at most 20', () => {
		const full = Array.from({ length: RECENT_LIMIT }, (_, i) => recentEntry('document', `d${i}`, i));
		const again = withRecent(full, recentEntry('document', 'd5', 100));
		expect(again).toHaveLength(RECENT_LIMIT);
		expect(again.map((entry) => entry.ref.referenceId).filter((id) => id === 'd5')).toEqual(['d5']);
		expect(again[0]!.timestamp).toBe(100);

		const fresh = withRecent(full, recentEntry('mail', 'd0', 101));
		expect(fresh).toHaveLength(RECENT_LIMIT);
		expect(fresh[0]!.ref.referenceType).toBe('mail');
		expect(fresh.at(-1)!.ref.referenceId).toBe('d18');
	});

	it.each([
		{ stored: null, count: 0 },
		{ stored: 'not json', count: 0 },
		{ stored: '{"a":1}', count: 0 },
		{ stored: JSON.stringify([recentEntry('document', 'd1', 1), { ref: { referenceType: 'document' }, label: 'x', timestamp: 1 }]), count: 1 }
	])('reads stored text $stored as $count entries', ({ stored, count }) => {
		expect(parseRecent(stored)).toHaveLength(count);
	});
});

describe('documents source', () => {
	it('reads current revisions and every revision, with the attached name and size', () => {
		const list = readDocuments(REGISTER);
		expect(list.items.map((row) => row.id)).toEqual(['d2', 'd3']);
		expect(list.revisions!.map((row) => row.id)).toEqual(['d1', 'd2', 'd3']);
		expect(list.items[0]!.cells).toEqual(['A-101', 'B', 'Ground Floor Plan', '1.5 KB']);
		expect(list.items[0]!.reference).toEqual({
			referenceType: 'document',
			referenceId: 'd2',
			fileName: 'Ground Floor Plan',
			fileSize: 1536,
			contentType: 'application/pdf'
		});
		// Without a title the file name is attached; empty cells show a dash.
		expect(list.items[1]!.reference.fileName).toBe('Footings.pdf');
		expect(list.items[1]!.cells).toEqual(['S-001', '0', '—', '—']);
		expect(documentItem({ documentName: 'no id' })).toBeNull();
	});
});

function albumsSource(): RecordSource {
	return {
		...RECORD_SOURCES.find((source) => source.key === 'photos')!,
		read: (answer): SourceList => ({
			items: ((answer.photos ?? []) as { id: string; fileName: string }[]).map((photo) => item(photo.id, photo.fileName.toLowerCase())),
			albums: (answer.albums ?? []) as { id: string; name: string }[]
		})
	};
}

describe('AttachmentPickerFlow', () => {
	beforeEach(() => localStorage.clear());

	function picker(input: Partial<PickerInput> = {}) {
		const events = { attached: vi.fn(), files: vi.fn(), closed: vi.fn() };
		const flow = new AttachmentPickerFlow({
			organisationId: 'o1',
			projectId: 'p1',
			onAttach: events.attached,
			onFileUpload: events.files,
			onClose: events.closed,
			now: () => 42,
			...input
		});
		return { flow, ...events };
	}

	it('opens on local files first; a source is fetched once per opening; a source without its tool fetches nothing', async () => {
		const sent = fakeService(ok(REGISTER)).sent;
		const { flow } = picker();
		flow.start();
		expect(flow.view).toEqual({ kind: 'source', key: 'upload' });
		expect(flow.menu.map((entry) => entry.label)).toEqual(['All Sources', 'Local Files', 'Documents', 'Whiteboards']);

		flow.show({ kind: 'source', key: 'documents' });
		await vi.waitFor(() => expect(flow.itemsOf('documents')).toHaveLength(2));
		flow.show({ kind: 'source', key: 'whiteboards' });
		flow.show({ kind: 'source', key: 'documents' });
		flow.show({ kind: 'all' });
		expect(sent.map((request) => request.path)).toEqual(['/api/project/o1/p1/documents/register']);
		expect(flow.isAvailable('whiteboards')).toBe(false);

		flow.start();
		flow.show({ kind: 'source', key: 'documents' });
		expect(sent).toHaveLength(2);
	});

	it('a failed fetch names the source', async () => {
		fakeService({ status: 500, body: { success: false } });
		const { flow } = picker({ enabledSources: ['documents'] });
		flow.start();
		await vi.waitFor(() => expect(flow.errors.documents).toBe('Failed to load documents'));
	});

	it('single select: attaching the same document twice leaves one recent entry, at the top', async () => {
		fakeService(ok(REGISTER));
		const { flow, attached, closed } = picker({ enabledSources: ['documents'] });
		localStorage.setItem('mavoli-recent-attachments-p1', JSON.stringify([recentEntry('whiteboard', 'w1', 1)]));
		flow.start();
		await vi.waitFor(() => expect(flow.itemsOf('documents')).toHaveLength(2));
		const plan = flow.itemsOf('documents')[0]!;
		flow.choose('documents', plan);
		flow.start();
		await vi.waitFor(() => expect(flow.itemsOf('documents')).toHaveLength(2));
		flow.choose('documents', flow.itemsOf('documents')[0]!);

		expect(attached).toHaveBeenCalledTimes(2);
		expect(attached).toHaveBeenLastCalledWith(plan.reference);
		expect(closed).toHaveBeenCalledTimes(2);
		const stored = JSON.parse(localStorage.getItem('mavoli-recent-attachments-p1')!) as RecentAttachment[];
		expect(stored.map((entry) => [entry.ref.referenceType, entry.ref.referenceId])).toEqual([
			['document', 'd2'],
			['whiteboard', 'w1']
		]);
	});

	it('the "All revisions" switch lists every revision and searches them', async () => {
		fakeService(ok(REGISTER));
		const { flow } = picker({ enabledSources: ['documents'] });
		flow.start();
		await vi.waitFor(() => expect(flow.itemsOf('documents')).toHaveLength(2));
		flow.query = 'a101';
		expect(flow.itemsOf('documents').map((row) => row.id)).toEqual(['d2']);
		flow.allRevisions = true;
		expect(flow.itemsOf('documents').map((row) => row.id)).toEqual(['d1', 'd2']);
	});

	it('multi select: records toggle in the queue, files join once by name and size, Attach hands over all and closes', async () => {
		fakeService(ok(REGISTER));
		const { flow, attached, files, closed } = picker({ multiSelect: true });
		flow.start();
		flow.show({ kind: 'source', key: 'documents' });
		await vi.waitFor(() => expect(flow.itemsOf('documents')).toHaveLength(2));
		const [first, second] = flow.itemsOf('documents');
		flow.choose('documents', first!);
		flow.choose('documents', second!);
		flow.choose('documents', first!);
		const drawing = new File(['x'], 'plan.pdf');
		flow.addFiles([drawing, new File(['x'], 'plan.pdf'), new File(['xy'], 'plan.pdf')]);
		expect(flow.menu.find((entry) => entry.label === 'Documents')!.count).toBe(1);
		expect(flow.queue.map((entry) => (entry.kind === 'file' ? `file ${entry.file.size}` : entry.item.id))).toEqual(['d3', 'file 1', 'file 2']);
		expect(closed).not.toHaveBeenCalled();

		flow.attachQueued();
		expect(attached.mock.calls.map(([reference]) => reference.referenceId)).toEqual(['d3']);
		expect(files.mock.calls.map(([file]) => file.size)).toEqual([1, 2]);
		expect(flow.queue).toEqual([]);
		expect(closed).toHaveBeenCalledOnce();
		expect(flow.recent.map((entry) => entry.ref.referenceId)).toEqual(['d3']);
	});

	it('single select: a chosen file goes up at once and closes', () => {
		const { flow, files, closed } = picker();
		flow.start();
		const first = new File(['a'], 'a.pdf');
		flow.addFiles([first, new File(['b'], 'b.pdf')]);
		expect(files.mock.calls).toEqual([[first]]);
		expect(closed).toHaveBeenCalledOnce();
	});

	it('photos: opening an album fetches its photos, the breadcrumb leads back out', async () => {
		const sent = fakeService(
			ok({ albums: [{ id: 'al1', name: 'Level 1' }], photos: [{ id: 'ph0', fileName: 'cover.jpg' }] }),
			ok({ albums: [], photos: [{ id: 'ph1', fileName: 'slab.jpg' }] }),
			ok({ albums: [{ id: 'al1', name: 'Level 1' }], photos: [{ id: 'ph0', fileName: 'cover.jpg' }] })
		).sent;
		const { flow } = picker({ enabledSources: ['photos'], sources: [albumsSource()] });
		flow.start();
		await vi.waitFor(() => expect(flow.albumsOf('photos')).toHaveLength(1));
		flow.openAlbum(flow.albumsOf('photos')[0]!);
		await vi.waitFor(() => expect(flow.itemsOf('photos').map((photo) => photo.id)).toEqual(['ph1']));
		flow.leaveAlbumTo(-1);
		await vi.waitFor(() => expect(flow.itemsOf('photos').map((photo) => photo.id)).toEqual(['ph0']));
		expect(sent.map((request) => request.path)).toEqual([
			'/api/project/o1/p1/photos',
			'/api/project/o1/p1/photos?album=al1',
			'/api/project/o1/p1/photos'
		]);
		expect(flow.albumPath).toEqual([]);
	});

	it('photos: an album opened while another is still loading shows the later one', async () => {
		fakeService(
			ok({ albums: [{ id: 'al1', name: 'Level 1' }, { id: 'al2', name: 'Level 2' }], photos: [] }),
			ok({ albums: [], photos: [{ id: 'ph1', fileName: 'level1.jpg' }] }),
			ok({ albums: [], photos: [{ id: 'ph0', fileName: 'cover.jpg' }] }),
			ok({ albums: [], photos: [{ id: 'ph2', fileName: 'level2.jpg' }] }),
			{ status: 500, body: { success: false } }
		);
		const { flow } = picker({ enabledSources: ['photos'], sources: [albumsSource()] });
		flow.start();
		await vi.waitFor(() => expect(flow.albumsOf('photos')).toHaveLength(2));
		const [first, second] = flow.albumsOf('photos');
		flow.openAlbum(first!);
		flow.leaveAlbumTo(-1);
		flow.openAlbum(second!);
		await vi.waitFor(() => expect(flow.isLoading('photos')).toBe(false));
		expect(flow.albumPath.map((album) => album.id)).toEqual(['al2']);
		expect(flow.itemsOf('photos').map((photo) => photo.id)).toEqual(['ph2']);
	});

	it('on organisation pages the recent list is kept under the organisation', () => {
		const { flow } = picker({ projectId: undefined });
		expect(flow.recentKey).toBe('mavoli-recent-attachments-org-o1');
	});
});
