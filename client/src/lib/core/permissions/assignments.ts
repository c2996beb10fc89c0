/**
 * "User Template Assignments": the people of an organisation or project, grouped, searched, and
 * given a template.
 */
import { call, serviceAnswer } from '$lib/core/service';

export interface PermissionUser {
	id: string | null;
	name?: string | null;
	email?: string | null;
	organisationName?: string | null;
	avatarStorageKey?: string | null;
	avatarUrl?: string | null;
	currentTemplateId?: string | null;
	currentTemplateName?: string | null;
}

export interface UserGroup {
	organisationName: string;
	users: PermissionUser[];
}

export const UNKNOWN_ORGANISATION = 'Unknown Organisation';

export function displayName(user: PermissionUser): string {
	return user.name?.trim() || 'Unknown User';
}

/** Initials of the name's words, at most two; "U" when there is no name. */
export function userInitials(name: string | null | undefined): string {
	const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
	const initials = words
		.slice(0, 2)
		.map((word) => word.charAt(0).toUpperCase())
		.join('');
	return initials || 'U';
}

/** Users under their organisation's name, organisations in the order first met. */
export function groupByOrganisation(users: readonly PermissionUser[]): UserGroup[] {
	const groups = new Map<string, PermissionUser[]>();
	for (const user of users) {
		const organisationName = user.organisationName?.trim() || UNKNOWN_ORGANISATION;
		const group = groups.get(organisationName);
		if (group) group.push(user);
		else groups.set(organisationName, [user]);
	}
	return [...groups].map(([organisationName, grouped]) => ({ organisationName, users: grouped }));
}

/** Case-insensitive match of the query against name, e-mail and organisation name. */
export function filterUsers(users: readonly PermissionUser[], query: string): PermissionUser[] {
	const needle = query.trim().toLowerCase();
	if (needle === '') return [...users];
	return users.filter((user) =>
		[user.name, user.email, user.organisationName].some((field) =>
			(field ?? '').toLowerCase().includes(needle)
		)
	);
}

/** Where an assignment goes: the organisation, or one project of it. */
export type AssignmentTarget =
	| { scope: 'organisation'; organisationId: string }
	| { scope: 'project'; organisationId: string; projectId: string };

export interface AssignmentRequest {
	path: string;
	body: Record<string, string | null>;
}

/**
 * The request that gives `userId` the template (null clears it). A project assignment names its
 * project and organisation: the user holds one assignment per project, and without them the
 * service cannot tell which one changes.
 */
export function assignmentRequest(
	target: AssignmentTarget,
	userId: string,
	templateId: string | null
): AssignmentRequest {
	if (target.scope === 'organisation') {
		return {
			path: '/api/permissions/organisation/user-template',
			body: { organisationUserId: userId, templateId, organisationId: target.organisationId }
		};
	}
	return {
		path: '/api/permissions/project/user-template',
		body: {
			userId,
			templateId,
			projectId: target.projectId,
			organisationId: target.organisationId
		}
	};
}

export type AssignmentResult = { ok: true; message: string } | { ok: false; message: string };

export const ASSIGNMENT_SUCCESS = 'User template updated successfully';
export const ASSIGNMENT_FAILURE = 'Failed to update user template';
export async function assignUserTemplate(
	target: AssignmentTarget,
	userId: string | null | undefined,
	templateId: string | null
): Promise<AssignmentResult> {
	if (!userId) return { ok: false, message: 'User ID is missing' };
	const request = assignmentRequest(target, userId, templateId);
	const sent = await call(request.path, serviceAnswer, { method: 'PUT', json: request.body, failure: ASSIGNMENT_FAILURE });
	return sent.ok ? { ok: true, message: ASSIGNMENT_SUCCESS } : { ok: false, message: sent.error };
}
