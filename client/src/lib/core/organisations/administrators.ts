/**
 * Administrators of an organisation or a project: listed, added from the members, removed.
 */
import { getJson, listIn, sendJson, withQuery, type CallOutcome } from './service-calls';

export type AdminScope = 'organisation' | 'project';

export interface AdminPerson {
	/** The administrator entry's id (what a removal names). */
	id: string;
	userId?: string | null;
	firstName?: string | null;
	lastName?: string | null;
	name?: string | null;
	email?: string | null;
	avatarUrl?: string | null;
}

export interface MemberPerson {
	userId: string;
	firstName?: string | null;
	lastName?: string | null;
	name?: string | null;
	email?: string | null;
}

const OPERATIONS: Record<AdminScope, { path: string; field: 'organisationId' | 'projectId' }> = {
	organisation: { path: '/api/organisations/admins', field: 'organisationId' },
	project: { path: '/api/projects/admins', field: 'projectId' }
};

export function personName(person: { firstName?: string | null; lastName?: string | null; name?: string | null; email?: string | null }): string {
	const joined = [person.firstName, person.lastName]
		.map((part) => (part ?? '').trim())
		.filter((part) => part !== '')
		.join(' ');
	return joined || person.name?.trim() || person.email?.trim() || 'Unknown User';
}

export interface AdminList {
	admins: AdminPerson[];
	/** Members who are not administrators yet, the candidates for adding. */
	candidates: MemberPerson[];
}

export function adminListOf(outcome: CallOutcome): AdminList {
	const admins = listIn<AdminPerson>(outcome.answer, 'admins', 'data');
	const adminUsers = new Set(admins.map((admin) => admin.userId).filter(Boolean));
	const members = listIn<MemberPerson>(outcome.answer, 'members', 'candidates');
	return { admins, candidates: members.filter((member) => !adminUsers.has(member.userId)) };
}

export function loadAdmins(scope: AdminScope, ownerId: string): Promise<CallOutcome> {
	const operation = OPERATIONS[scope];
	return getJson(withQuery(operation.path, { [operation.field]: ownerId }));
}

export function addAdmin(scope: AdminScope, ownerId: string, userId: string): Promise<CallOutcome> {
	const operation = OPERATIONS[scope];
	return sendJson('POST', operation.path, { [operation.field]: ownerId, userId });
}

export function removeAdmin(scope: AdminScope, ownerId: string, adminId: string): Promise<CallOutcome> {
	const operation = OPERATIONS[scope];
	return sendJson('DELETE', withQuery(operation.path, { adminId }), { adminId, [operation.field]: ownerId });
}
