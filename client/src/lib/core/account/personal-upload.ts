/**
 * Where the personal documents page hands a file to storage: the presigned upload into the
 * user's own "personal-documents/<userId>/" area, answered as a result rather than thrown.
 */
import { uploadPersonal } from '$lib/shared/storage/upload';

export type PersonalUpload =
	| { ok: true; key: string; contentType: string }
	| { ok: false; error: string };

/** Stores the file under the user's own "personal-documents/<userId>/" prefix. */
export async function storePersonalFile(file: File, userId: string): Promise<PersonalUpload> {
	try {
		const { key, contentType } = await uploadPersonal(file, userId);
		return { ok: true, key, contentType };
	} catch (error) {
		return { ok: false, error: error instanceof Error && error.message ? error.message : 'Upload failed' };
	}
}
