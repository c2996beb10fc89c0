/**
 * Every link that leaves the client (a QR code, a copyable public link, a link printed on a
 * record sheet) is absolute: the service's base address, then the path. The public pages live
 * under "/{organisationId}-p/…"; each id is one path segment.
 */
import { getApiBaseUrl } from '$lib/core/service';

/**
 * The service's base address. The desktop window calls the service at its own address; on the web
 * the service serves the interface, so the page's own origin is the service's.
 */
export function serviceBaseUrl(): string {
	const configured = getApiBaseUrl();
	if (configured) return configured.replace(/\/+$/, '');
	return typeof location === 'undefined' ? '' : location.origin;
}

const segment = (text: string) => encodeURIComponent(text);

/** `base` followed by `path`, with exactly one slash between them. */
export function absoluteLink(base: string, path: string): string {
	return `${base.replace(/\/+$/, '')}/${path.replace(/^\/+/, '')}`;
}

/** The organisation's public page: "{base}/{organisationId}-p/". */
export function organisationPortalLink(base: string, organisationId: string): string {
	return absoluteLink(base, `${segment(organisationId)}-p/`);
}

/**
 * A page of the project's public family: "{base}/{organisationId}-p/{projectId}/" for the portal
 * itself, or with `pages` (each one segment) e.g. ["permits", "register"].
 */
export function projectPortalLink(base: string, organisationId: string, projectId: string, ...pages: string[]): string {
	const rest = pages.map(segment).join('/');
	return absoluteLink(base, `${segment(organisationId)}-p/${segment(projectId)}/${rest}`);
}

/** A signed-in page of a project, e.g. a register document: "{base}/{organisationId}/{projectId}/…". */
export function projectPageLink(base: string, organisationId: string, projectId: string, ...pages: string[]): string {
	return absoluteLink(base, [organisationId, projectId, ...pages].map(segment).join('/'));
}
