/** The upload page's frame texts and addresses, by mode. */
import { documentsBase, registerHref, type ProjectScope } from '$lib/documents/register/document-register';
import type { UploadMode } from './upload-flow.svelte';

export function uploadMode(value: string | null): UploadMode {
	return value === 'edit' || value === 'revision' ? value : 'plain';
}

export const MODE_TEXTS: Record<UploadMode, { windowTitle: string; crumb: string }> = {
	plain: { windowTitle: 'Upload Documents | Mavoli', crumb: 'Upload' },
	edit: { windowTitle: 'Bulk Edit Documents | Mavoli', crumb: 'Bulk Edit' },
	revision: { windowTitle: 'Upload New Revision Documents | Mavoli', crumb: 'Upload New Revision' }
};

export const temporaryHref = (scope: ProjectScope) => `${documentsBase(scope)}/temporary`;

/** Mail compose with the registered documents attached (the register's own hand-over address). */
export { mailComposeHref as transmitHref } from '$lib/documents/register/document-register';

export { registerHref };
