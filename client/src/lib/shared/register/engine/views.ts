/**
 * Saved views: a named register configuration (sort, filters, grouping, hidden columns) stored on
 * the service for one register (`tableKey`) and shared with the person alone, the project or the
 * organisation.
 */
import { z } from 'zod';

export const VIEW_SCOPES = ['user', 'project', 'organisation'] as const;
export type ViewScope = (typeof VIEW_SCOPES)[number];

const idSchema = z.union([z.string(), z.number()]).transform(String);

export const viewConfigSchema = z.object({
	sorting: z.array(z.object({ id: z.string(), desc: z.boolean() })).optional(),
	columnFilters: z.array(z.object({ id: z.string(), value: z.unknown() })).optional(),
	grouping: z.array(z.string()).optional(),
	columnVisibility: z.record(z.string(), z.boolean()).optional()
});

export type ViewConfig = z.infer<typeof viewConfigSchema>;

export const savedViewSchema = z.object({
	id: idSchema,
	name: z.string(),
	scope: z.enum(VIEW_SCOPES),
	tableKey: z.string(),
	organisationId: idSchema.nullish(),
	projectId: idSchema.nullish(),
	config: viewConfigSchema.catch({})
});

export type SavedView = z.infer<typeof savedViewSchema>;

/** The parts of a register's state a view carries. */
export interface ViewState {
	sorting: readonly { id: string; desc: boolean }[];
	columnFilters: readonly { id: string; value: unknown }[];
	grouping: readonly string[];
	columnVisibility: Readonly<Record<string, boolean>>;
}

/** Only hidden columns count: a column shown again is as if the view never touched it. */
export function hiddenColumns(visibility: Readonly<Record<string, boolean>>): Record<string, boolean> {
	return Object.fromEntries(Object.entries(visibility).filter(([, visible]) => visible === false));
}

/** The configuration to store: each part only when it is not empty. */
export function viewConfig(state: ViewState): ViewConfig {
	const config: ViewConfig = {};
	if (state.sorting.length > 0) config.sorting = state.sorting.map(({ id, desc }) => ({ id, desc }));
	if (state.columnFilters.length > 0) config.columnFilters = state.columnFilters.map(({ id, value }) => ({ id, value }));
	if (state.grouping.length > 0) config.grouping = [...state.grouping];
	const hidden = hiddenColumns(state.columnVisibility);
	if (Object.keys(hidden).length > 0) config.columnVisibility = hidden;
	return config;
}

/** The state a view sets; missing parts become empty. */
export function viewState(config: ViewConfig): ViewState {
	return {
		sorting: config.sorting ?? [],
		columnFilters: config.columnFilters ?? [],
		grouping: config.grouping ?? [],
		columnVisibility: config.columnVisibility ?? {}
	};
}

/** A view stays active while the table has a filter, a sort, a grouping or a hidden column. */
export function stillActive(state: ViewState): boolean {
	return (
		state.columnFilters.length > 0 ||
		state.sorting.length > 0 ||
		state.grouping.length > 0 ||
		Object.keys(hiddenColumns(state.columnVisibility)).length > 0
	);
}

export interface ViewGroup {
	scope: ViewScope;
	heading: string;
	views: SavedView[];
}

const GROUPS: readonly { scope: ViewScope; heading: string }[] = [
	{ scope: 'organisation', heading: 'Organisation' },
	{ scope: 'project', heading: 'Project' },
	{ scope: 'user', heading: 'My Views' }
];

/** The views menu's groups, only those with views, matching `search` in the name when given. */
export function groupViews(views: readonly SavedView[], search = ''): ViewGroup[] {
	const needle = search.trim().toLowerCase();
	const matching = needle === '' ? views : views.filter((view) => view.name.toLowerCase().includes(needle));
	return GROUPS.map(({ scope, heading }) => ({ scope, heading, views: matching.filter((view) => view.scope === scope) })).filter(
		(group) => group.views.length > 0
	);
}

export interface VisibilityChoice {
	scope: ViewScope;
	label: string;
}

/** The "Visibility" choices of the Save View dialog for a page. */
export function visibilityChoices(page: { organisationId?: string | null; projectId?: string | null }): VisibilityChoice[] {
	const choices: VisibilityChoice[] = [{ scope: 'user', label: 'Only me' }];
	if (page.projectId) choices.push({ scope: 'project', label: 'Project members' });
	if (page.organisationId) choices.push({ scope: 'organisation', label: 'Organisation (admin only)' });
	return choices;
}
