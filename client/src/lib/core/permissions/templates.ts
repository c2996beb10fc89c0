/**
 * Permission templates as the permissions pages and the template editor see them, and the
 * service operations that change them.
 */
import { call, isRecord, serviceAnswer, type Method } from '$lib/core/service';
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

function listField(answer: Record<string, unknown>, field: string): unknown[] | null {
	const direct = answer[field];
	if (Array.isArray(direct)) return direct;
	const nested = isRecord(answer.data) ? answer.data[field] : undefined;
	return Array.isArray(nested) ? nested : null;
}

async function getList(path: string, field: string): Promise<unknown[]> {
	const listed = await call(path, serviceAnswer, { failure: 'Permissions not loaded' });
	const list = listed.ok ? listField(listed.value, field) : null;
	if (!list) throw new Error(`${path} answered ${listed.status}`);
	return list;
}

export async function fetchCatalogue(scope: PermissionScope): Promise<CatalogueEntry[]> {
	const entries = await getList(`/api/permissions/${scope}`, 'permissions');
	return entries.filter(
		(entry): entry is CatalogueEntry =>
			isRecord(entry) && typeof entry.id === 'string' && typeof entry.name === 'string'
	);
}

/** The catalogue ids a template grants. */
export async function fetchGrantedIds(templateId: string): Promise<string[]> {
	const rows = await getList(
		`/api/permissions/template/${encodeURIComponent(templateId)}/permissions`,
		'templatePermissions'
	);
	return rows
		.filter((row) => isRecord(row) && row.value === true && typeof row.permissionId === 'string')
		.map((row) => (row as { permissionId: string }).permissionId);
}

async function send(
	path: string,
	method: Method,
	body: unknown,
	successText: string,
	failureFallback: string
): Promise<ActionResult & { answer: Record<string, unknown> | null }> {
	const sent = await call(path, serviceAnswer, { method, json: body, failure: failureFallback });
	if (sent.ok) return { ok: true, message: successText, answer: sent.value };
	return { ok: false, message: sent.error, answer: sent.answer };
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
	const deleted = await call(`/api/permissions/template/${encodeURIComponent(templateId)}`, serviceAnswer, {
		method: 'DELETE',
		failure: 'Failed to delete template'
	});
	return deleted.ok ? { ok: true, message: 'Template deleted successfully' } : { ok: false, message: deleted.error };
}

export function deleteConfirmation(projectTemplateOnOrganisationPage: boolean): string {
	return projectTemplateOnOrganisationPage
		? 'Are you sure you want to delete this project permission template? This action cannot be undone.'
		: 'Are you sure you want to delete this permission template? This action cannot be undone.';
}

/** Words of permission keys that are written as abbreviations. */
const ABBREVIATIONS: Readonly<Record<string, string>> = { sds: 'SDS', ai: 'AI', swms: 'SWMS', ppe: 'PPE' };

/** "can_view_permits" -> "View permits", "can_view_sds" -> "View SDS", "visible_in_directory" -> "Visible in directory". */
export function permissionLabel(key: string): string {
	const words = key
		.replace(/^can_/, '')
		.split('_')
		.filter((word) => word !== '')
		.map((word) => ABBREVIATIONS[word] ?? word)
		.join(' ');
	return words.charAt(0).toUpperCase() + words.slice(1);
}
