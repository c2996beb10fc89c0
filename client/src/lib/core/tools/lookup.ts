/**
 * Questions asked of the tool registry by address: which tool a path belongs to, whether its pages
 * are built yet, and what a tab or a search group is called.
 */
import { match as isId } from '../../../params/id';
import { TOOLS } from './registry';
import type { ToolDescriptor, ToolScope } from './types';

function inScope(tool: ToolDescriptor, scope: ToolScope): boolean {
	return scope === 'personal' ? tool.personal === true : tool[scope] !== undefined;
}

/** The tool whose pages start with `word` in `scope`, if any. */
export function toolAt(scope: ToolScope, word: string): ToolDescriptor | null {
	return TOOLS.find((tool) => tool.routeWord === word && inScope(tool, scope)) ?? null;
}

export function toolByKey(key: string): ToolDescriptor | null {
	return TOOLS.find((tool) => tool.key === key) ?? null;
}

export interface PlaceInApp {
	scope: ToolScope;
	/** The path words after the organisation and project ids. */
	words: string[];
}

/** Splits an interface path into its scope and the words below the ids. */
export function placeOf(url: string): PlaceInApp {
	const path = url.split(/[?#]/, 1)[0] ?? '';
	const segments = path.split('/').filter((segment) => segment !== '');
	if (segments[0] !== undefined && isId(segments[0])) {
		if (segments[1] !== undefined && isId(segments[1])) return { scope: 'project', words: segments.slice(2) };
		return { scope: 'organisation', words: segments.slice(1) };
	}
	return { scope: 'personal', words: segments };
}

/** The tool a path belongs to, if the registry knows it. */
export function toolOfPath(url: string): ToolDescriptor | null {
	const { scope, words } = placeOf(url);
	return words[0] === undefined ? null : toolAt(scope, words[0]);
}

/**
 * Whether following a link to `url` reaches a built page. Only addresses of tools still to come
 * are known to lead nowhere; everything else is left to the router.
 */
export function leadsToPage(url: string): boolean {
	const tool = toolOfPath(url);
	return tool === null || (tool.available && pendingPageAt(tool, url) === undefined);
}

function pendingPageAt(tool: ToolDescriptor, url: string): { title: string } | undefined {
	const path = url.split(/[?#]/, 1)[0] ?? '';
	return tool.pendingPages?.find((page) => path === page.path || path.startsWith(page.path + '/'));
}

/** What the shell shows at an address no route claims. */
export type DeadEnd = { kind: 'not-available'; tool: ToolDescriptor; title: string } | { kind: 'not-found' };

export function deadEndAt(url: string): DeadEnd {
	const tool = toolOfPath(url);
	if (tool === null) return { kind: 'not-found' };
	if (!tool.available) return { kind: 'not-available', tool, title: tool.title };
	const pending = pendingPageAt(tool, url);
	return pending ? { kind: 'not-available', tool, title: pending.title } : { kind: 'not-found' };
}

/** Search groups in the order they are shown: category key and label. */
export const SEARCH_CATEGORIES: ReadonlyArray<readonly [string, string]> = TOOLS.flatMap((tool) =>
	tool.search ? [{ key: tool.key, ...tool.search }] : []
)
	.sort((a, b) => a.rank - b.rank)
	.map(({ key, label }) => [key, label] as const);

/** Path words that name a page: tools by their route word, plus the sections outside any tool. */
export const TAB_TITLE_WORDS: Readonly<Record<string, string>> = {
	...Object.fromEntries(TOOLS.map((tool) => [tool.routeWord, tool.tabTitle])),
	profile: 'Profile',
	tasks: 'Tasks',
	auth: 'Sign In',
	onboarding: 'Onboarding',
	budget: 'Budget',
	workflows: 'Workflows',
	create: 'Create',
	quality: 'Quality & Safety'
};
