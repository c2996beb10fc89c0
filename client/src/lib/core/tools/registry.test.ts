import { describe, expect, it } from 'vitest';
import { ORGANISATION_TOOL_KEYS, PROJECT_TOOL_KEYS } from '$lib/core/permissions/vocabulary';
import { deadEndAt, leadsToPage, placeOf, SEARCH_CATEGORIES, toolAt } from './lookup';
import { TOOLS } from './registry';
import type { ToolLink, ToolPlacement } from './types';

const O = '3f2504e0-4f89-11d3-9a0c-0305e82c3301';
const P = '42';

const placements = (scope: 'project' | 'organisation') =>
	TOOLS.flatMap((tool) => (tool[scope] ? [{ tool, placement: tool[scope] as ToolPlacement }] : []));

const linksOf = (placement: ToolPlacement): ToolLink[] => [
	{ title: placement.title ?? '', path: placement.path, ...(placement.create ? { create: placement.create } : {}) },
	...(placement.items ?? [])
];

describe('tool registry', () => {
	it('gives every tool its own key, and every scope one tool per route word', () => {
		expect(new Set(TOOLS.map((tool) => tool.key)).size).toBe(TOOLS.length);
		for (const scope of ['project', 'organisation', 'personal'] as const) {
			const words = TOOLS.filter((tool) => (scope === 'personal' ? tool.personal : tool[scope])).map((t) => t.routeWord);
			expect(new Set(words).size, scope).toBe(words.length);
		}
	});

	// A gated entry keyed by a word the permission maps never carry would stay hidden for everyone.
	it.each([
		['project', PROJECT_TOOL_KEYS as readonly string[]],
		['organisation', ORGANISATION_TOOL_KEYS as readonly string[]]
	] as const)('gates %s entries only on keys of that map', (scope, mapKeys) => {
		const gatedKeys = placements(scope)
			.filter(({ placement }) => placement.gated !== false)
			.map(({ tool }) => tool.key);
		expect(gatedKeys.filter((key) => !mapKeys.includes(key))).toEqual([]);
	});

	it('asks only for permissions the tool can grant', () => {
		const unknown = (['project', 'organisation'] as const).flatMap((scope) =>
			placements(scope).flatMap(({ tool, placement }) =>
				linksOf(placement)
					.flatMap((link) => [link.shownWith, link.create?.permission])
					.filter((key): key is string => key !== undefined && !tool.permissionKeys.includes(key))
					.map((key) => `${tool.key}: ${key}`)
			)
		);
		expect(unknown).toEqual([]);
	});

	// The in-shell notice finds a tool by the first word of the address, so every address the
	// sidebar offers must start with its tool's route word.
	it('keeps every sidebar address under its tool’s route word', () => {
		const stray = (['project', 'organisation'] as const).flatMap((scope) =>
			placements(scope).flatMap(({ tool, placement }) =>
				linksOf(placement)
					.flatMap((link) => [link.path, link.create?.path])
					.filter((path): path is string => path !== undefined)
					.filter((path) => toolAt(scope, path.split(/[/?]/)[1] ?? '') !== tool)
			)
		);
		expect(stray).toEqual([]);
	});

	it('places entries after tools that exist', () => {
		const anchors = TOOLS.flatMap((tool) => [tool.project?.after, tool.organisation?.after]).filter(Boolean);
		for (const anchor of anchors) expect(TOOLS.some((tool) => tool.key === anchor)).toBe(true);
	});

	it('orders search groups by their rank, without repeats', () => {
		const labels = SEARCH_CATEGORIES.map(([, label]) => label);
		expect(labels.slice(0, 4)).toEqual(['Directory', 'Mail', 'Documents', 'Contracts']);
		expect(labels.at(-1)).toBe('Administration');
		expect(new Set(labels).size).toBe(labels.length);
	});
});

describe('addresses', () => {
	it.each([
		[`/${O}/${P}/permits/7`, 'project', ['permits', '7']],
		[`/${O}/documents?x=1`, 'organisation', ['documents']],
		['/settings/account/profile', 'personal', ['settings', 'account', 'profile']],
		[`/${O}-p/${P}`, 'personal', [`${O}-p`, P]]
	])('%s is in the %s scope', (url, scope, words) => {
		expect(placeOf(url)).toEqual({ scope, words });
	});

	it.each([
		[`/${O}/${P}/permits`, 'not-available', 'Permits'],
		[`/${O}/${P}/chat?new=true`, 'not-available', 'AI Chat'],
		[`/${O}/tenders`, 'not-available', 'Tenders'],
		// Mail is a project tool; an organisation has no mail pages at all.
		[`/${O}/mail`, 'not-found', null],
		[`/${O}/${P}/permissions/unknown`, 'not-found', null],
		[`/${O}/${P}/no-such-tool`, 'not-found', null],
		['/admin/billing', 'not-available', 'Administration'],
		['/nowhere', 'not-found', null]
	])('%s is %s', (url, kind, title) => {
		const end = deadEndAt(url);
		expect([end.kind, end.kind === 'not-available' ? end.title : null]).toEqual([kind, title]);
	});

	it.each([
		[`/${O}/${P}/dashboard`, true],
		[`/${O}/${P}/permissions`, true],
		[`/${O}/user-applications`, true],
		['/dashboard', true],
		['/add-org', true],
		[`/${O}/${P}/directory/people`, true],
		[`/${O}/${P}/permits/register/9`, false],
		[`/${O}/billing`, false],
		['/settings/account/profile', true],
		// The personal tool settings are mail's.
		['/settings/tools', true],
		['/settings/tools/mail', true],
		['/settings/toolsmith', true]
	])('a link to %s leads to a page: %s', (url, expected) => {
		expect(leadsToPage(url)).toBe(expected);
	});
});
