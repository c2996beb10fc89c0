/**
 * Where a logo or photo value points. Answers carry images in several forms — full URLs, service
 * paths, or bare storage keys — and every screen resolves them the same way before handing the
 * address to the object-url helper.
 */
import { resolveApiUrl } from '$lib/core/service';

const ORGANISATION_IMAGES = '/api/organisations/image/';
const PROJECT_IMAGES = '/api/projects/image/';

/**
 * The address of an image value, or null when there is none. Full URLs (and local blob/data URLs
 * of previews) are used as they are; service paths are resolved against the service origin; bare
 * keys are served by the organisation or project image operation.
 */
export function imageAddress(value: string | null | undefined): string | null {
	const image = value?.trim();
	if (!image) return null;
	if (image.startsWith('http') || image.startsWith('blob:') || image.startsWith('data:')) return image;
	// A path that already names a service operation (including the two image operations).
	if (image.startsWith('/')) return resolveApiUrl(image);
	if (image.startsWith('projects/')) return resolveApiUrl(PROJECT_IMAGES + image);
	return resolveApiUrl(ORGANISATION_IMAGES + image);
}

/** The first non-empty image value of a record that names its image in different fields. */
export function firstImage(...values: (string | null | undefined)[]): string | null {
	return values.find((value) => typeof value === 'string' && value.trim() !== '') ?? null;
}
