/**
 * Where a pin leads. The stored reference type goes through this fixed table (an unknown type
 * leads nowhere) and the stored id is encoded as one path segment, so a stored value can never
 * make the address point somewhere else.
 */

const ROUTES: Readonly<Record<string, string>> = {
	document: 'documents',
	whiteboard: 'whiteboard',
	contract: 'contracts',
	meeting: 'meetings',
	observation: 'observations',
	mail: 'mail',
	submittal: 'submittals',
	incident: 'incidents',
	inspection: 'inspections',
	permit: 'permits',
	method_statement: 'method-statements',
	induction: 'inductions',
	sds: 'sds',
	equipment: 'equipment',
	site_diary: 'site-diary',
	site_message: 'site-messages',
	booking: 'bookings',
	'project-photo': 'photos',
	procurement: 'procurement'
};

export function pinRoute(organisationId: string, projectId: string, type: unknown, id: unknown): string | null {
	if (typeof type !== 'string' || !Object.hasOwn(ROUTES, type)) return null;
	// "." and ".." survive encoding and would climb out of the route.
	if (typeof id !== 'string' || id.trim() === '' || id === '.' || id === '..') return null;
	const seg = encodeURIComponent;
	return `/${seg(organisationId)}/${seg(projectId)}/${ROUTES[type]}/${seg(id)}`;
}
