/**
 * The service calls bulk supersede makes: the choice lists, a document's own record, storing a
 * file and creating the register entry of the new revision.
 */
import { z } from 'zod';
import { call, type ServiceResult } from '$lib/core/service';
import { documentKey } from '$lib/shared/storage/keys';
import { contentTypeFor } from '$lib/shared/storage/content-types';
import { uploadWithProgress, type UploadSource } from '$lib/shared/storage/upload';
import { loadDocumentRecord, type DocumentRecord } from '../edit/edit-service';
import type { Choice, registerEntry } from './supersede-plan';

const choiceList = z
	.array(z.looseObject({ id: z.union([z.string(), z.number()]).transform(String), name: z.string() }))
	.nullish()
	.transform((list) => list ?? []);

const templatesAnswer = z.looseObject({
	documentStatuses: choiceList,
	documentDisciplines: choiceList
});

export interface SupersedeChoices {
	statuses: Choice[];
	disciplines: Choice[];
}

export interface UploadProgress {
	progress: number;
}

export interface SupersedeServices<F> {
	loadChoices(): Promise<ServiceResult<SupersedeChoices>>;
	loadRecord(documentId: string): Promise<ServiceResult<DocumentRecord>>;
	/** Stores the file; answers the stored file's document id. Throws with the text to show. */
	upload(file: F, onProgress: (progress: UploadProgress) => void): Promise<string>;
	register(entry: ReturnType<typeof registerEntry>): Promise<ServiceResult<unknown>>;
}

export function supersedeServices(organisationId: string, projectId: string): SupersedeServices<UploadSource> {
	return {
		async loadChoices() {
			const answer = await call('/api/documents/templates', templatesAnswer, {
				query: { organisationId, projectId },
				failure: 'Error loading dropdown data'
			});
			if (!answer.ok) return answer;
			return {
				...answer,
				value: { statuses: answer.value.documentStatuses, disciplines: answer.value.documentDisciplines }
			};
		},
		loadRecord: (documentId) => loadDocumentRecord(documentId),
		async upload(file, onProgress) {
			const stored = await uploadWithProgress(file, {
				key: documentKey(file.name),
				contentType: contentTypeFor(file.name, 'type' in file ? file.type : undefined),
				projectId,
				organisationId,
				onProgress
			});
			return stored.documentId;
		},
		register: (entry) =>
			call('/api/documents/register/create', z.unknown(), {
				method: 'POST',
				json: entry,
				failure: 'Failed to register document'
			})
	};
}
