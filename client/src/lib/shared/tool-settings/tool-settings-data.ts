/** The page data of a tool's settings page: the answer with the level's lists, whatever the page shows of it. */
import { z } from 'zod';
import { loadPage } from '$lib/core/service';
import { toolDataPath } from './tool-catalogue';
import type { ListScope } from './template-lists';

export interface ToolSettingsData {
	/** The answer's fields (the lists by name, `organisation` on organisation pages); empty after a failed load. */
	lists: Record<string, unknown>;
	/** Why the lists could not be loaded, or null. */
	loadError: string | null;
}

export async function loadToolSettings(scope: ListScope, tool: 'documents' | 'mail'): Promise<ToolSettingsData> {
	const result = await loadPage(null, {
		path: toolDataPath(scope, tool),
		schema: z.looseObject({}),
		defaults: { lists: {} as Record<string, unknown> },
		select: (answer) => ({ lists: answer })
	});
	return { lists: result.data.lists, loadError: result.ok ? null : result.error };
}
