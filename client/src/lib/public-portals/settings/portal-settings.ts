/**
 * The "Public Site" tool settings of an organisation or a project: reading them, the documents that
 * may be chosen, and saving them through the settings' JSON operation.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';
import { portalDocument, type PortalDocument } from '../portal-data';

const text = z.string().nullish();
const ids = z
	.array(z.union([z.string(), z.number()]).transform(String))
	.nullish()
	.transform((list) => list ?? []);
const documents = z
	.array(portalDocument)
	.nullish()
	.transform((list) => list ?? []);

export const portalSettingsAnswer = z.looseObject({
	settings: z
		.looseObject({
			contactEmail: text,
			contactPhone: text,
			publicDocumentIds: ids,
			minimumPpeIds: ids,
			isPublicPortalEnabled: z.boolean().nullish(),
			projectDocuments: documents,
			organisationDocuments: documents
		})
		.nullish()
});

export interface PortalSettings {
	contactEmail: string;
	contactPhone: string;
	publicDocumentIds: string[];
	minimumPpeIds: string[];
	isPublicPortalEnabled: boolean;
}

export interface PortalScope {
	organisationId: string;
	projectId?: string | undefined;
}

export function portalSettingsPath(scope: PortalScope): string {
	const part = encodeURIComponent;
	return scope.projectId
		? `/api/organisation/${part(scope.organisationId)}/projects/${part(scope.projectId)}/tools/public-site/settings`
		: `/api/organisation/${part(scope.organisationId)}/tools/public-site/settings`;
}

export type SettingsLoad =
	| { ok: true; settings: PortalSettings; documents: PortalDocument[] }
	| { ok: false; error: string };

export async function loadPortalSettings(scope: PortalScope): Promise<SettingsLoad> {
	const answer = await call(portalSettingsPath(scope), portalSettingsAnswer, { failure: 'Failed to load public site settings' });
	if (!answer.ok) return { ok: false, error: answer.error };
	const read = answer.value.settings;
	const offered = (scope.projectId ? read?.projectDocuments : read?.organisationDocuments) ?? [];
	// A chosen document that has since gone is no longer offered, and is dropped on the next save.
	const offeredIds = new Set(offered.map((document) => document.id));
	return {
		ok: true,
		settings: {
			contactEmail: read?.contactEmail ?? '',
			contactPhone: read?.contactPhone ?? '',
			publicDocumentIds: (read?.publicDocumentIds ?? []).filter((id) => offeredIds.has(id)),
			minimumPpeIds: read?.minimumPpeIds ?? [],
			isPublicPortalEnabled: read?.isPublicPortalEnabled !== false
		},
		documents: offered
	};
}

/** The fields a level saves: a project has no portal switch, an organisation no phone or PPE. */
export function settingsBody(scope: PortalScope, settings: PortalSettings): Record<string, unknown> {
	const body: Record<string, unknown> = {
		contactEmail: settings.contactEmail.trim(),
		publicDocumentIds: settings.publicDocumentIds
	};
	if (scope.projectId) {
		body.contactPhone = settings.contactPhone.trim();
		body.minimumPpeIds = settings.minimumPpeIds;
	} else {
		body.isPublicPortalEnabled = settings.isPublicPortalEnabled;
	}
	return body;
}

export async function savePortalSettings(scope: PortalScope, settings: PortalSettings): Promise<{ ok: true; message: string } | { ok: false; error: string }> {
	const answer = await call(portalSettingsPath(scope), z.looseObject({ message: text }), {
		method: 'POST',
		json: settingsBody(scope, settings),
		failure: 'Failed to save public site settings'
	});
	return answer.ok ? { ok: true, message: 'Public site settings saved' } : { ok: false, error: answer.error };
}

/** `chosen` with `id` switched, keeping only ids that are still offered. */
export function toggleDocument(chosen: readonly string[], id: string, offered: readonly PortalDocument[]): string[] {
	const known = new Set(offered.map((document) => document.id));
	const next = chosen.includes(id) ? chosen.filter((other) => other !== id) : [...chosen, id];
	return next.filter((other) => known.has(other));
}
