/**
 * Saved views on the service (`/api/data-table-presets`). Listing never fails the register: a
 * failure gives no views. The other operations return the service's error text, else a fixed one.
 */
import { z } from 'zod';
import { call, type ServiceResult } from '$lib/core/service';
import { savedViewSchema, type SavedView, type ViewConfig, type ViewScope } from './views';

const PRESETS = '/api/data-table-presets';

export interface ViewPlace {
	tableKey: string;
	organisationId?: string | null;
	projectId?: string | null;
}

const viewListAnswer = z.object({ data: z.array(savedViewSchema) });
const viewAnswer = z.object({ data: savedViewSchema });
const doneAnswer = z.object({ success: z.literal(true) });

function viewPath(id: string): string {
	return `${PRESETS}/${encodeURIComponent(id)}`;
}

function unwrap(result: ServiceResult<{ data: SavedView }>): ServiceResult<SavedView> {
	return result.ok ? { ...result, value: result.value.data } : result;
}

export async function listViews(place: ViewPlace, signal?: AbortSignal): Promise<SavedView[]> {
	const result = await call(PRESETS, viewListAnswer, {
		query: { tableKey: place.tableKey, organisationId: place.organisationId, projectId: place.projectId },
		failure: 'Failed to load views',
		signal
	});
	return result.ok ? result.value.data : [];
}

export async function createView(
	place: ViewPlace,
	view: { name: string; scope: ViewScope; config: ViewConfig }
): Promise<ServiceResult<SavedView>> {
	const json = {
		name: view.name.trim(),
		scope: view.scope,
		tableKey: place.tableKey,
		organisationId: place.organisationId ?? null,
		projectId: place.projectId ?? null,
		config: view.config
	};
	return unwrap(await call(PRESETS, viewAnswer, { method: 'POST', json, failure: 'Failed to save view' }));
}

export async function updateViewConfig(id: string, config: ViewConfig): Promise<ServiceResult<SavedView>> {
	return unwrap(await call(viewPath(id), viewAnswer, { method: 'PATCH', json: { config }, failure: 'Failed to update view' }));
}

export async function renameView(id: string, name: string): Promise<ServiceResult<SavedView>> {
	return unwrap(
		await call(viewPath(id), viewAnswer, { method: 'PATCH', json: { name: name.trim() }, failure: 'Failed to rename view' })
	);
}

export async function deleteView(id: string): Promise<ServiceResult<true>> {
	const result = await call(viewPath(id), doneAnswer, { method: 'DELETE', failure: 'Failed to delete view' });
	return result.ok ? { ...result, value: true } : result;
}
