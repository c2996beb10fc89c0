/** How an upload entry's status is shown: its words, its short words and its badge tone. */
import type { UploadStatus } from '$lib/shared/storage/upload-list.svelte';

export type BadgeTone = 'outline' | 'grey' | 'yellow' | 'primary' | 'red';

export interface StatusDisplay {
	label: string;
	short: string;
	tone: BadgeTone;
	spinner: boolean;
}

const DISPLAY: Record<UploadStatus, StatusDisplay> = {
	uploading: { label: 'Uploading', short: 'Up...', tone: 'outline', spinner: false },
	uploaded: { label: 'Uploaded', short: 'Done', tone: 'grey', spinner: false },
	processing: { label: 'AI Processing', short: 'AI', tone: 'grey', spinner: true },
	check: { label: 'Check', short: 'Check', tone: 'yellow', spinner: false },
	success: { label: 'Ready', short: 'Ready', tone: 'primary', spinner: false },
	error: { label: 'Error', short: 'Error', tone: 'red', spinner: false }
};

const UNSAVED: StatusDisplay = { label: 'Unsaved', short: 'Unsaved', tone: 'outline', spinner: false };

/** An entry whose form differs from its saved state shows "Unsaved" whatever its status. */
export function statusDisplay(status: UploadStatus, unsaved: boolean): StatusDisplay {
	return unsaved ? UNSAVED : DISPLAY[status];
}
