/**
 * Logo and photo uploads of organisations and projects. The image travels as form data in the
 * field "file", named after its kind ("logo.png", "photo.jpg") so the service stores it under a
 * predictable key, with the owner id and the kind beside it.
 */
import { z } from 'zod';
import { call, type ServiceResult } from '$lib/core/service';

export type ImageKind = 'logo' | 'photo';

const EXTENSIONS: Record<string, string> = {
	'image/png': 'png',
	'image/jpeg': 'jpg',
	'image/jpg': 'jpg',
	'image/webp': 'webp',
	'image/gif': 'gif',
	'image/svg+xml': 'svg'
};

/** The file extension for an image: by its type, else by its own name, else "png". */
export function imageExtension(file: Pick<File, 'type' | 'name'>): string {
	const byType = EXTENSIONS[file.type.toLowerCase()];
	if (byType) return byType;
	const byName = /\.([a-z0-9]{1,5})$/i.exec(file.name)?.[1]?.toLowerCase();
	return byName === 'jpeg' ? 'jpg' : (byName ?? 'png');
}

export function isImageFile(file: Pick<File, 'type' | 'name'>): boolean {
	return file.type.startsWith('image/') || /\.(png|jpe?g|webp|gif|svg)$/i.test(file.name);
}

export function imageUploadForm(file: File, kind: ImageKind, owner: Record<string, string>): FormData {
	const form = new FormData();
	for (const [name, value] of Object.entries(owner)) form.append(name, value);
	form.append('type', kind);
	form.append('file', file, `${kind}.${imageExtension(file)}`);
	return form;
}

export interface ImageOwner {
	/** "organisations" or "projects": the image operation of the owner's kind. */
	collection: 'organisations' | 'projects';
	/** `organisationId` or `projectId` with its value. */
	field: 'organisationId' | 'projectId';
	id: string;
}

/** The answer to an upload or a removal: after an upload, `imageUrl` is the new image. */
export const imageAnswer = z.looseObject({ imageUrl: z.string().nullish() });
export type ImageResult = ServiceResult<z.output<typeof imageAnswer>>;

/** Uploads an image; on success the answer's `imageUrl` is the new image. */
export function uploadImage(owner: ImageOwner, kind: ImageKind, file: File): Promise<ImageResult> {
	return call(`/api/${owner.collection}/image`, imageAnswer, {
		method: 'POST',
		form: imageUploadForm(file, kind, { [owner.field]: owner.id }),
		failure: `Failed to upload ${kind}`
	});
}

export function removeImage(owner: ImageOwner, kind: ImageKind): Promise<ImageResult> {
	const fields = { [owner.field]: owner.id, type: kind };
	return call(`/api/${owner.collection}/image`, imageAnswer, {
		method: 'DELETE',
		query: fields,
		json: fields,
		failure: `Failed to remove ${kind}`
	});
}
