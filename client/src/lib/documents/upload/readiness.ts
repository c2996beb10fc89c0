/**
 * Whether the page's entries may be registered or parked, and the hover text saying why not.
 * Every entry on the page must be Ready and saved, and something must be selected.
 */
import type { UploadStatus } from '$lib/shared/storage/upload-list.svelte';

export interface ReadinessEntry {
	uploadStatus: UploadStatus;
	/** The form differs from its saved state. */
	unsaved: boolean;
	selected: boolean;
}

export type ReadinessAction = 'register' | 'temporary';

export interface Readiness {
	enabled: boolean;
	text: string;
}

type Reason = 'unsaved' | 'check' | 'uploading' | 'uploaded' | 'processing' | 'error';

/** Each reason's words for one and for several, in the order they are listed. */
const REASON_WORDS: readonly [Reason, string, string][] = [
	['unsaved', 'is unsaved', 'are unsaved'],
	['check', 'needs review', 'need review'],
	['uploading', 'is uploading', 'are uploading'],
	['uploaded', 'needs completion', 'need completion'],
	['processing', 'is processing', 'are processing'],
	['error', 'has errors', 'have errors']
];

/** Why an entry is not ready: its status first (a reviewed or failed entry says so), else unsaved. */
function reasonOf(entry: ReadinessEntry): Reason | null {
	if (entry.uploadStatus !== 'success') return entry.uploadStatus;
	return entry.unsaved ? 'unsaved' : null;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

export function readiness(entries: readonly ReadinessEntry[], action: ReadinessAction): Readiness {
	const register = action === 'register';
	if (entries.length === 0) {
		return { enabled: false, text: register ? 'No documents to register' : 'No documents to save' };
	}
	const selected = entries.filter((entry) => entry.selected).length;
	const counts = new Map<Reason, number>();
	for (const entry of entries) {
		const reason = reasonOf(entry);
		if (reason) counts.set(reason, (counts.get(reason) ?? 0) + 1);
	}
	if (counts.size > 0) {
		const reasons = REASON_WORDS.filter(([reason]) => counts.has(reason)).map(([reason, one, many]) => {
			const count = counts.get(reason)!;
			return `${count} ${count === 1 ? one : many}`;
		});
		const toSave = (counts.get('unsaved') ?? 0) + (counts.get('check') ?? 0);
		const advice =
			toSave > 0
				? ` Click "Save Changes" to make the ${toSave === 1 ? 'document' : 'documents'} ready.`
				: register
					? ' All documents must have "Ready" status and Selected.'
					: ' All selected documents must have "Ready" status.';
		return { enabled: false, text: `${register ? 'Cannot register' : 'Cannot save'}: ${reasons.join(', ')}.${advice}` };
	}
	if (selected === 0) {
		return {
			enabled: false,
			text: register ? 'Select documents to register' : 'Select documents to save in temporary files'
		};
	}
	return {
		enabled: true,
		text: register
			? `All ${plural(selected, 'document')} ${selected === 1 ? 'is' : 'are'} ready for registration`
			: `Save ${plural(selected, 'document')} in temporary files`
	};
}

/** "1 document" / "3 documents". */
export function documentCount(count: number): string {
	return plural(count, 'document');
}
