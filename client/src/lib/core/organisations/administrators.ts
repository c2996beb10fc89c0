/**
 * Administrators of an organisation or a project: listed, added from the members, removed.
 */
import { z } from 'zod';
import { call, serviceAnswer, type ServiceAnswer, type ServiceResult } from '$lib/core/service';
import { recordId } from '$lib/core/identity';

export type AdminScope = 'organisation' | 'project';

const personFields = {
	firstName: z.string().nullish(),
	lastName: z.string().nullish(),
	name: z.string().nullish(),
	email: z.string().nullish()
};

const adminPerson = z.looseObject({
	/** The administrator entry's id (what a removal names). */
	id: recordId,
	userId: recordId.nullish(),
	avatarUrl: z.string().nullish(),
	...personFields
});
export type AdminPerson = z.infer<typeof adminPerson>;

const memberPerson = z.looseObject({ userId: recordId, ...personFields });
export type MemberPerson = z.infer<typeof memberPerson>;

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

/**
 * The administrators (`admins` or `data`) and the members (`members` or `candidates`); the members
 * who are administrators already are left out of the candidates.
 */
const adminList = z
	.looseObject({
		admins: z.array(adminPerson).optional(),
		data: z.array(adminPerson).optional(),
		members: z.array(memberPerson).optional(),
		candidates: z.array(memberPerson).optional()
	})
	.transform((answer): AdminList => {
		const admins = answer.admins ?? answer.data ?? [];
		const adminUsers = new Set(admins.map((admin) => admin.userId).filter(Boolean));
		const members = answer.members ?? answer.candidates ?? [];
		return { admins, candidates: members.filter((member) => !adminUsers.has(member.userId)) };
	});

export function loadAdmins(scope: AdminScope, ownerId: string): Promise<ServiceResult<AdminList>> {
	const operation = OPERATIONS[scope];
	return call(operation.path, adminList, { query: { [operation.field]: ownerId }, failure: 'Failed to load administrators' });
}

export function addAdmin(scope: AdminScope, ownerId: string, userId: string): Promise<ServiceResult<ServiceAnswer>> {
	const operation = OPERATIONS[scope];
	return call(operation.path, serviceAnswer, {
		method: 'POST',
		json: { [operation.field]: ownerId, userId },
		failure: 'Failed to add administrator'
	});
}

export function removeAdmin(scope: AdminScope, ownerId: string, adminId: string): Promise<ServiceResult<ServiceAnswer>> {
	const operation = OPERATIONS[scope];
	return call(operation.path, serviceAnswer, {
		method: 'DELETE',
		query: { adminId },
		json: { adminId, [operation.field]: ownerId },
		failure: 'Failed to remove administrator'
	});
}
