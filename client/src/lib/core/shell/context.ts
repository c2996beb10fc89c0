/**
 * Which navigation the sidebar shows, decided from the path and the route's ids.
 */

export type ShellContext =
	| 'admin'
	| 'settings'
	| 'profile'
	| 'root'
	| 'project'
	| 'organisation'
	| 'public-project'
	| 'public-organisation';

export interface RouteIds {
	organisationId?: string | undefined;
	projectId?: string | undefined;
}

/** Public, signed-out pages live under "/{organisationId}-p/…". */
export const PUBLIC_ROUTE_SUFFIX = '-p';

function segmentsOf(pathname: string): string[] {
	return pathname.split('/').filter((segment) => segment !== '');
}

function underSection(pathname: string, section: string): boolean {
	return segmentsOf(pathname)[0] === section;
}

export function isPublicPath(pathname: string): boolean {
	const first = segmentsOf(pathname)[0];
	return first !== undefined && first.length > PUBLIC_ROUTE_SUFFIX.length && first.endsWith(PUBLIC_ROUTE_SUFFIX);
}

export function detectContext(pathname: string, ids: RouteIds): ShellContext {
	if (isPublicPath(pathname)) {
		return segmentsOf(pathname).length > 1 ? 'public-project' : 'public-organisation';
	}
	if (underSection(pathname, 'admin')) return 'admin';
	if (underSection(pathname, 'settings')) return 'settings';
	if (underSection(pathname, 'profile')) return 'profile';
	if (underSection(pathname, 'dashboard') || underSection(pathname, 'reports')) return 'root';
	if (ids.projectId) return 'project';
	if (ids.organisationId) return 'organisation';
	return 'root';
}

/** The ids of a public page, read from its path since public routes carry them in their own form. */
export function publicRouteIds(pathname: string): { organisationId: string; projectId?: string } | null {
	if (!isPublicPath(pathname)) return null;
	const [first = '', second] = segmentsOf(pathname);
	const organisationId = first.slice(0, -PUBLIC_ROUTE_SUFFIX.length);
	return second ? { organisationId, projectId: second } : { organisationId };
}

/** The path prefix that entries and search hits of a context are relative to. */
export function contextBase(context: ShellContext, ids: RouteIds): string {
	if (context === 'project' && ids.organisationId && ids.projectId) {
		return `/${ids.organisationId}/${ids.projectId}`;
	}
	if (context === 'organisation' && ids.organisationId) return `/${ids.organisationId}`;
	return '';
}
