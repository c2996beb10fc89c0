/**
 * Permission templates as the permissions pages and the template editor see them, and the
 * service operations that change them.
 */
import { failureText, isSuccess, readServiceAnswer } from '$lib/core/answer';
import { apiFetch } from '$lib/core/api';
import type { PermissionScope } from './vocabulary';

export interface PermissionTemplate {
	id: string;
	name: string;
	description?: string | null;
	icon?: string | null;
	scope?: PermissionScope;
	organisationId?: string | null;
	projectId?: string | null;
	/** An organisation-level template seen from a project: read-only there. */
	isBaseTemplate?: boolean;
	dateCreated?: string | null;
}

/** One permission the service offers for templates of a scope. */
export interface CatalogueEntry {
	id: string;
	/** The permission key, e.g. "can_view_permits". */
	name: string;
	category?: string | null;
}

export interface ActionResult {
	ok: boolean;
	/** What to tell the user: the fixed success text, or the service's failure text, else ours. */
	message: string;
}

export const scopeWord = (scope: PermissionScope): string => scope;
export const scopeTitle = (scope: PermissionScope): string =>
	scope === 'project' ? 'Project' : 'Organisation';

/** Templates called "owner" hold full access and are managed by the service, not edited here. */
export function isOwnerTemplate(template: Pick<PermissionTemplate, 'name'>): boolean {
	return template.name.toLowerCase().includes('owner');
}

export function templateDescription(template: PermissionTemplate, onProjectPage: boolean): string {
	const own = template.description?.trim();
	if (own) return own;
	if (isOwnerTemplate(template)) return 'Full access over every module';
	if (onProjectPage && template.isBaseTemplate) return 'Organisation-level template (read-only)';
	return 'No description';
}

function isObject(value: unknown): value is Record<string, unknown> {
	return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function listField(answer: Record<string, unknown>, field: string): unknown[] | null {
	const direct = answer[field];
	if (Array.isArray(direct)) return direct;
	const nested = isObject(answer.data) ? answer.data[field] : undefined;
	return Array.isArray(nested) ? nested : null;
}

async function getList(path: string, field: string): Promise<unknown[]> {
	const response = await apiFetch(path);
	const answer = await readServiceAnswer(response);
	const list = isSuccess(response, answer) ? listField(answer, field) : null;
	if (!list) throw new Error(`${path} answered ${response.status}`);
	return list;
}

export async function fetchCatalogue(scope: PermissionScope): Promise<CatalogueEntry[]> {
	const entries = await getList(`/api/permissions/${scope}`, 'permissions');
	return entries.filter(
		(entry): entry is CatalogueEntry =>
			isObject(entry) && typeof entry.id === 'string' && typeof entry.name === 'string'
	);
}

/** The catalogue ids a template grants. */
export async function fetchGrantedIds(templateId: string): Promise<string[]> {
	const rows = await getList(
		`/api/permissions/template/${encodeURIComponent(templateId)}/permissions`,
		'templatePermissions'
	);
	return rows
		.filter((row) => isObject(row) && row.value === true && typeof row.permissionId === 'string')
		.map((row) => (row as { permissionId: string }).permissionId);
}

async function send(
	path: string,
	method: string,
	body: unknown,
	successText: string,
	failureFallback: string
): Promise<ActionResult & { answer: Record<string, unknown> | null }> {
	try {
		const response = await apiFetch(path, { method, body: JSON.stringify(body) });
		const answer = await readServiceAnswer(response);
		if (isSuccess(response, answer)) return { ok: true, message: successText, answer };
		return { ok: false, message: failureText(answer, failureFallback), answer };
	} catch (error) {
		console.warn(`[permissions] ${method} ${path} failed:`, error);
		return { ok: false, message: failureFallback, answer: null };
	}
}

export interface TemplateContent {
	name: string;
	description: string;
	icon: string;
	/** Catalogue ids to grant. */
	permissionIds: readonly string[];
}

const grants = (ids: readonly string[]) => ids.map((id) => ({ id, value: true }));

export async function createTemplate(
	scope: PermissionScope,
	owner: { organisationId: string; projectId: string | null },
	content: TemplateContent
): Promise<ActionResult & { templateId: string | null }> {
	const result = await send(
		`/api/permissions/template/${scope}`,
		'POST',
		{
			name: content.name,
			description: content.description,
			icon: content.icon,
			organisationId: owner.organisationId,
			projectId: scope === 'project' ? owner.projectId : null,
			scope,
			permissions: grants(content.permissionIds)
		},
		`${scopeTitle(scope)} template created successfully`,
		`Failed to create ${scopeWord(scope)} template`
	);
	const templateId = result.answer?.templateId;
	return { ok: result.ok, message: result.message, templateId: typeof templateId === 'string' ? templateId : null };
}

export async function updateTemplate(templateId: string, content: TemplateContent): Promise<ActionResult> {
	const { ok, message } = await send(
		`/api/permissions/template/${encodeURIComponent(templateId)}`,
		'PUT',
		{
			name: content.name,
			description: content.description,
			icon: content.icon,
			permissions: grants(content.permissionIds)
		},
		'Template updated successfully',
		'Failed to update template'
	);
	return { ok, message };
}

export async function renameTemplate(templateId: string, name: string): Promise<ActionResult> {
	const { ok, message } = await send(
		`/api/permissions/template/${encodeURIComponent(templateId)}`,
		'PATCH',
		{ name },
		'Template renamed successfully',
		'Failed to rename template'
	);
	return { ok, message };
}

export async function deleteTemplate(templateId: string): Promise<ActionResult> {
	try {
		const response = await apiFetch(`/api/permissions/template/${encodeURIComponent(templateId)}`, {
			method: 'DELETE'
		});
		const answer = await readServiceAnswer(response);
		if (isSuccess(response, answer)) return { ok: true, message: 'Template deleted successfully' };
		return { ok: false, message: failureText(answer, 'Failed to delete template') };
	} catch (error) {
		console.warn('[permissions] delete template failed:', error);
		return { ok: false, message: 'Failed to delete template' };
	}
}

export function deleteConfirmation(projectTemplateOnOrganisationPage: boolean): string {
	return projectTemplateOnOrganisationPage
		? 'Are you sure you want to delete this project permission template? This action cannot be undone.'
		: 'Are you sure you want to delete this permission template? This action cannot be undone.';
}

/** "can_view_permits" -> "View permits", "visible_in_directory" -> "Visible in directory". */
export function permissionLabel(key: string): string {
	const words = key.replace(/^can_/, '').replace(/_/g, ' ');
	return words.charAt(0).toUpperCase() + words.slice(1);
}
