import { describe, expect, it } from 'vitest';
import type { UploadStatus } from '$lib/shared/storage/upload-list.svelte';
import { readiness, type ReadinessEntry } from './readiness';

const entry = (uploadStatus: UploadStatus, change: Partial<ReadinessEntry> = {}): ReadinessEntry => ({
	uploadStatus,
	unsaved: false,
	selected: true,
	...change
});
const ready = entry('success');

describe('register and temporary readiness', () => {
	it.each([
		['nothing on the page', [], 'register', false, 'No documents to register'],
		['nothing on the page', [], 'temporary', false, 'No documents to save'],
		['one ready', [ready], 'register', true, 'All 1 document is ready for registration'],
		['three ready', [ready, ready, ready], 'register', true, 'All 3 documents are ready for registration'],
		['one ready', [ready], 'temporary', true, 'Save 1 document in temporary files'],
		['two ready', [ready, ready], 'temporary', true, 'Save 2 documents in temporary files'],
		['two ready, one selected', [ready, entry('success', { selected: false })], 'register', true, 'All 1 document is ready for registration'],
		['ready but none selected', [entry('success', { selected: false })], 'temporary', false, 'Select documents to save in temporary files'],
		['one to review', [entry('check')], 'register', false, 'Cannot register: 1 needs review. Click "Save Changes" to make the document ready.'],
		['a reviewed entry that is also unsaved', [entry('check', { unsaved: true })], 'register', false, 'Cannot register: 1 needs review. Click "Save Changes" to make the document ready.'],
		['two unsaved', [entry('success', { unsaved: true }), entry('success', { unsaved: true })], 'temporary', false, 'Cannot save: 2 are unsaved. Click "Save Changes" to make the documents ready.'],
		['unsaved and to review', [entry('success', { unsaved: true }), entry('check'), ready], 'register', false, 'Cannot register: 1 is unsaved, 1 needs review. Click "Save Changes" to make the documents ready.'],
		['uploading and uploaded', [entry('uploading'), entry('uploading'), entry('uploaded')], 'register', false, 'Cannot register: 2 are uploading, 1 needs completion. All documents must have "Ready" status and Selected.'],
		['processing and failed', [entry('processing'), entry('error'), entry('error')], 'temporary', false, 'Cannot save: 1 is processing, 2 have errors. All selected documents must have "Ready" status.'],
		['an unselected entry still counts', [ready, entry('uploaded', { selected: false })], 'register', false, 'Cannot register: 1 needs completion. All documents must have "Ready" status and Selected.'],
		['every reason', [entry('success', { unsaved: true }), entry('check'), entry('uploading'), entry('uploaded'), entry('processing'), entry('error')], 'register', false, 'Cannot register: 1 is unsaved, 1 needs review, 1 is uploading, 1 needs completion, 1 is processing, 1 has errors. Click "Save Changes" to make the documents ready.']
	] as const)('%s (%s)', (_, entries, action, enabled, text) => {
		expect(readiness(entries, action)).toEqual({ enabled, text });
	});
});
