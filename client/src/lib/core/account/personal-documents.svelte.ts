/**
 * The personal documents page's flow: the list, uploads one file after another (stored in the
 * user's own storage area, then recorded with the category its name suggests), and deleting.
 */
import { z } from 'zod';
import { call, serviceAnswer } from '$lib/core/service';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { categoryFromName, displayNameOf } from './account-rules';
import { personalDocument, type PersonalDocument } from './account-data';
import { storePersonalFile, type PersonalUpload } from './personal-upload';

export type PersonalStorage = (file: File, userId: string) => Promise<PersonalUpload>;

const recordAnswer = z.looseObject({ document: personalDocument });

export const CONTENT_TYPE_UNKNOWN = 'application/octet-stream';

export class PersonalDocumentsFlow {
	documents = $state<PersonalDocument[]>([]);
	uploading = $state(false);
	/** The document being deleted, while that runs. */
	deleting = $state<string | null>(null);

	readonly #userId: string;
	readonly #store: PersonalStorage;
	readonly #notify: Notifier;

	constructor(
		data: { documents: PersonalDocument[]; userId: string },
		store: PersonalStorage = storePersonalFile,
		notify: Notifier = toastNotifier
	) {
		this.documents = data.documents;
		this.#userId = data.userId;
		this.#store = store;
		this.#notify = notify;
	}

	/** Uploads the files one after another; a failed one does not stop the rest. */
	async upload(files: readonly File[]): Promise<number> {
		if (this.uploading || files.length === 0) return 0;
		this.uploading = true;
		let done = 0;
		try {
			for (const file of files) {
				if (await this.#uploadOne(file)) done += 1;
			}
		} finally {
			this.uploading = false;
		}
		return done;
	}

	async #uploadOne(file: File): Promise<boolean> {
		let stored: PersonalUpload;
		try {
			stored = await this.#store(file, this.#userId);
		} catch (error) {
			console.error('[personal-documents] upload failed:', error);
			this.#notify.error('Upload failed');
			return false;
		}
		if (!stored.ok) {
			this.#notify.error(stored.error);
			return false;
		}
		const recorded = await call('/api/settings/account/personal-documents', recordAnswer, {
			method: 'POST',
			json: {
				fileKey: stored.key,
				fileName: file.name,
				displayName: displayNameOf(file.name),
				fileSize: file.size,
				mimeType: file.type || stored.contentType || CONTENT_TYPE_UNKNOWN,
				category: categoryFromName(file.name)
			},
			failure: 'Failed to save document record'
		});
		if (!recorded.ok) {
			this.#notify.error('Failed to save document record');
			return false;
		}
		this.documents = [recorded.value.document, ...this.documents];
		this.#notify.success(`"${file.name}" uploaded`);
		return true;
	}

	async remove(document: PersonalDocument): Promise<boolean> {
		if (this.deleting !== null) return false;
		this.deleting = String(document.id);
		try {
			const deleted = await call(`/api/settings/account/personal-documents/${encodeURIComponent(String(document.id))}`, serviceAnswer, {
				method: 'DELETE',
				failure: 'Failed to delete document'
			});
			if (!deleted.ok) {
				this.#notify.error('Failed to delete document');
				return false;
			}
			this.documents = this.documents.filter((entry) => entry.id !== document.id);
			this.#notify.success(`"${document.fileName}" deleted`);
			return true;
		} finally {
			this.deleting = null;
		}
	}
}
