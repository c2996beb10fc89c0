/**
 * What the shell shows where a page cannot: an address no page claims, a tool still to come, an
 * organisation or project the service refused. Each keeps the sidebar and tabs around it and
 * offers the nearest way back.
 */
import { deadEndAt, placeOf } from '$lib/core/tools/lookup';
import type { ToolIcon } from '$lib/core/tools/types';
import { errorNotice } from './error-notice';

export interface WayBack {
	href: string;
	label: string;
}

export interface ShellNoticeContent {
	/** Large mark above the title: the status number, or nothing for a tool still to come. */
	code: string | null;
	icon: ToolIcon | null;
	title: string;
	description: string;
	wayBack: WayBack;
	/** Page title, before " | Mavoli". */
	pageTitle: string;
}

const MY_DASHBOARD: WayBack = { href: '/dashboard', label: 'Go to my dashboard' };

/** The dashboard of the context an address sits in. */
export function wayBackFrom(url: string): WayBack {
	const segments = (url.split(/[?#]/, 1)[0] ?? '').split('/').filter(Boolean);
	const { scope } = placeOf(url);
	if (scope === 'project') {
		return { href: `/${segments[0]}/${segments[1]}/dashboard`, label: 'Back to the project dashboard' };
	}
	if (scope === 'organisation') return { href: `/${segments[0]}/dashboard`, label: 'Back to the organisation dashboard' };
	return MY_DASHBOARD;
}

/** The notice at an address that no page claims. */
export function deadEndNotice(url: string): ShellNoticeContent {
	const end = deadEndAt(url);
	const wayBack = wayBackFrom(url);
	if (end.kind === 'not-available') {
		return {
			code: null,
			icon: end.tool.icon,
			title: `${end.title} is not available yet`,
			description: `${end.title} is on its way to Mavoli desktop. Until it arrives, its pages open here.`,
			wayBack,
			pageTitle: end.title
		};
	}
	const { title, description } = errorNotice(404);
	return { code: '404', icon: null, title, description, wayBack, pageTitle: title };
}

export type RefusedScope = 'organisation' | 'project';

/** Statuses of a layout answer that mean the organisation or project is not the user's to see. */
export function refusalOf(status: number): 403 | 404 | null {
	return status === 403 || status === 404 ? status : null;
}

/**
 * The notice in place of an organisation or project the service refused. A refused project still
 * sits in its organisation, so the way back is the organisation's dashboard.
 */
export function refusalNotice(
	status: 403 | 404,
	scope: RefusedScope,
	ids: { organisationId: string }
): ShellNoticeContent {
	const wayBack =
		scope === 'project'
			? { href: `/${ids.organisationId}/dashboard`, label: 'Back to the organisation dashboard' }
			: MY_DASHBOARD;
	if (status === 403) {
		return {
			code: '403',
			icon: null,
			title: 'Access Denied',
			description: `You don't have access to this ${scope}. Ask one of its administrators to add you.`,
			wayBack,
			pageTitle: 'Access Denied'
		};
	}
	return {
		code: '404',
		icon: null,
		title: 'Not Found',
		description: `This ${scope} does not exist, or it has been deleted.`,
		wayBack,
		pageTitle: 'Not Found'
	};
}
