/**
 * Where the personal documents page hands a file to storage. The shared storage code (the
 * presigned upload of `$lib/shared/storage`) is not on this branch yet.
 *
 * INTEGRATION: re-point `storePersonalFile` at `uploadPersonal(file, userId)` of
 * `$lib/shared/storage` and map its answer to `PersonalUpload`; until then every upload is refused
 * with "Upload failed" and nothing is recorded.
 */

export type PersonalUpload =
	| { ok: true; key: string; contentType: string }
	| { ok: false; error: string };

/** Stores the file under the user's own "personal-documents/<userId>/" prefix. */
export async function storePersonalFile(file: File, userId: string): Promise<PersonalUpload> {
	void file;
	void userId;
	return { ok: false, error: 'Upload failed' };
}
