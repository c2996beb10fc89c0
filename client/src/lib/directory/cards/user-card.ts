/**
 * What the person card shows of a permission template: the permissions it grants, grouped by the
 * catalogue's categories in catalogue order, and where the card's organisation link leads.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';
import { encodeFilterValues } from '$lib/shared/register/engine/address';

export interface GrantedCategory {
	category: string;
	permissions: string[];
}

export interface CatalogueEntry {
	id: string;
	name: string;
	category: string;
}

export interface TemplatePermission {
	permissionId: string;
	name: string;
	value: boolean;
}

/** "can_view_documents" → "View documents". */
export function permissionLabel(name: string): string {
	const words = name.replace(/^can_/, '').replaceAll('_', ' ').trim();
	return words.charAt(0).toUpperCase() + words.slice(1);
}

function titleCase(text: string): string {
	return text.replace(/\b\w/g, (letter) => letter.toUpperCase());
}

/** The granted permissions by category; categories and permissions keep the catalogue's order. */
export function grantedByCategory(
	granted: readonly TemplatePermission[],
	catalogue: readonly CatalogueEntry[]
): GrantedCategory[] {
	const held = new Set(granted.filter((entry) => entry.value).map((entry) => entry.permissionId));
	const groups = new Map<string, string[]>();
	for (const entry of catalogue) {
		if (!held.has(entry.id)) continue;
		const category = titleCase(entry.category);
		const list = groups.get(category) ?? [];
		list.push(permissionLabel(entry.name));
		groups.set(category, list);
	}
	return [...groups].map(([category, permissions]) => ({ category, permissions }));
}

const catalogueAnswer = z.object({
	permissions: z.array(z.object({ id: z.string(), name: z.string(), category: z.string() }))
});
const templateAnswer = z.object({
	templatePermissions: z.array(z.object({ permissionId: z.string(), name: z.string(), value: z.boolean() }))
});

export type TemplateScope = 'organisation' | 'project';

/** The template's granted permissions by category, or null when they could not be read. */
export async function loadTemplatePermissions(templateId: string, scope: TemplateScope): Promise<GrantedCategory[] | null> {
	const [catalogue, template] = await Promise.all([
		call(`/api/permissions/${scope}`, catalogueAnswer, { failure: 'Failed to load permissions' }),
		call(`/api/permissions/template/${encodeURIComponent(templateId)}/permissions`, templateAnswer, {
			failure: 'Failed to load permissions'
		})
	]);
	if (!catalogue.ok || !template.ok) return null;
	return grantedByCategory(template.value.templatePermissions, catalogue.value.permissions);
}

/** The project's organisations page, filtered to one organisation by name. */
export function organisationPageHref(organisationId: string, projectId: string, organisationName: string): string {
	const query = new URLSearchParams({ filter_name: encodeFilterValues([organisationName]) });
	return `/${organisationId}/${projectId}/directory/organisations?${query}`;
}

/** A member's line in the organisation card leads to their card on the project's people page. */
export function memberHref(organisationId: string, projectId: string, userId: string): string {
	return `/${organisationId}/${projectId}/directory/people?userId=${encodeURIComponent(userId)}`;
}
