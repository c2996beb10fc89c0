/**
 * The guided tour of a demonstration workspace: up to twelve steps, each opening a page of the
 * demo organisation or its project and pointing at the sidebar entry that leads there. Steps
 * whose pages are still to come are left out until their tools land.
 */
import { leadsToPage } from '$lib/core/tools/lookup';
import { readItem, removeItem, writeItem } from '../browser-storage';

export interface TourIds {
	organisationId: string;
	/** A project of the demonstration organisation; without one, project steps stay on the organisation. */
	projectId: string | null;
}

export interface TourStep {
	title: string;
	description: string;
	/** Route template with "{organisationId}" and "{projectId}"; null for the closing dialog. */
	route: string | null;
	/** Title of the sidebar entry to highlight. */
	highlight: string | null;
}

export const TOUR_STEPS: readonly TourStep[] = [
	{
		title: 'Welcome to Mavoli',
		description: 'This is your organisation dashboard: every project of the organisation, its setup and its reports in one place.',
		route: '/{organisationId}/dashboard',
		highlight: 'Organisation Dashboard'
	},
	{
		title: 'Organisation Directory',
		description: 'Everyone you work with, from your own staff to subcontractors and consultants, with their companies and contact details.',
		route: '/{organisationId}/directory',
		highlight: 'Directory'
	},
	{
		title: 'Project Dashboard',
		description: 'Each project has its own dashboard with what needs attention today: open items, approvals and recent activity.',
		route: '/{organisationId}/{projectId}/dashboard',
		highlight: 'Project Dashboard'
	},
	{
		title: 'Project Mail',
		description: 'Formal project correspondence with references, due dates and responses, kept with the project instead of in personal inboxes.',
		route: '/{organisationId}/{projectId}/mail/inbox',
		highlight: 'Mail'
	},
	{
		title: 'Document Management',
		description: 'Drawings and documents with revisions, transmittals and markups, so the whole team works from the current set.',
		route: '/{organisationId}/{projectId}/documents/register',
		highlight: 'Documents'
	},
	{
		title: 'Contracts & Claims',
		description: 'Contracts, budgets, progress claims and variations with their approvals, all tied to cost codes.',
		route: '/{organisationId}/{projectId}/contracts',
		highlight: 'Contracts'
	},
	{
		title: 'Inspections',
		description: 'Run inspections on site, raise issues against locations and plans, and follow them until they are closed.',
		route: '/{organisationId}/{projectId}/inspections',
		highlight: 'Inspections'
	},
	{
		title: 'AI Assistant',
		description: 'Ask questions about the project and its documents and get answers with references.',
		route: '/{organisationId}/{projectId}/chat',
		highlight: 'AI Chat'
	},
	{
		title: 'Program & Scheduling',
		description: 'Plan the works with tasks, dependencies and the critical path, and share the program with the team.',
		route: '/{organisationId}/{projectId}/program',
		highlight: 'Program'
	},
	{
		title: 'Meetings',
		description: 'Agendas, minutes and actions with owners and due dates, carried from one meeting to the next.',
		route: '/{organisationId}/{projectId}/meetings',
		highlight: 'Meetings'
	},
	{
		title: 'Configure Your Tools',
		description: 'Set up the types, statuses and numbering each tool uses on this project.',
		route: '/{organisationId}/{projectId}/tools',
		highlight: 'Tools'
	},
	{
		title: 'Ready to Get Started?',
		description: 'Explore the demonstration workspace at your own pace, or start a subscription to set up your own organisation.',
		route: null,
		highlight: null
	}
];

/** The step's page for these ids; project pages fall back to the organisation dashboard without a project. */
export function tourRoute(step: TourStep, ids: TourIds): string | null {
	if (step.route === null) return null;
	if (step.route.includes('{projectId}') && !ids.projectId) return `/${ids.organisationId}/dashboard`;
	return step.route
		.replace('{organisationId}', ids.organisationId)
		.replace('{projectId}', ids.projectId ?? '');
}

/** Where the tour keeps its place, so a full page load on the way (a page the interface does not have yet is loaded afresh) does not end it. */
export interface TourMemory {
	load(): { index: number; ids: TourIds } | null;
	save(place: { index: number; ids: TourIds } | null): void;
}

export const TOUR_STORAGE_KEY = 'mavoli-guided-tour';

function isTourIds(value: unknown): value is TourIds {
	if (typeof value !== 'object' || value === null) return false;
	const ids = value as Record<string, unknown>;
	return typeof ids.organisationId === 'string' && (ids.projectId === null || typeof ids.projectId === 'string');
}

/** The page's session storage: the place lasts as long as the window's page session. */
export const sessionTourMemory: TourMemory = {
	load() {
		try {
			const place: unknown = JSON.parse(readItem('sessionStorage', TOUR_STORAGE_KEY) ?? 'null');
			if (typeof place !== 'object' || place === null) return null;
			const { index, ids } = place as Record<string, unknown>;
			if (!Number.isInteger(index) || (index as number) < 0 || (index as number) >= TOUR_STEPS.length) return null;
			return isTourIds(ids) ? { index: index as number, ids } : null;
		} catch {
			return null;
		}
	},
	save(place) {
		if (place) writeItem('sessionStorage', TOUR_STORAGE_KEY, JSON.stringify(place));
		else removeItem('sessionStorage', TOUR_STORAGE_KEY);
	}
};

/**
 * The steps worth taking for these ids: the tour only points at pages that are built, and project
 * steps need a project. The closing dialog always stays.
 */
export function tourStepsFor(ids: TourIds, pageExists: (url: string) => boolean = leadsToPage): TourStep[] {
	return TOUR_STEPS.filter((step) => {
		if (step.route === null) return true;
		if (step.route.includes('{projectId}') && !ids.projectId) return false;
		const route = tourRoute(step, ids);
		return route !== null && pageExists(route);
	});
}

export class GuidedTour {
	active = $state(false);
	index = $state(0);
	steps = $state<TourStep[]>([]);
	#ids: TourIds | null = null;

	readonly step = $derived(this.active ? (this.steps[this.index] ?? null) : null);
	readonly highlight = $derived(this.step?.highlight ?? null);
	/** The page the current step shows, if it has one. */
	readonly route = $derived(this.step && this.#ids ? tourRoute(this.step, this.#ids) : null);

	constructor(
		private readonly navigate: (url: string) => unknown,
		private readonly memory: TourMemory = sessionTourMemory,
		private readonly pageExists: (url: string) => boolean = leadsToPage
	) {
		// Picks up where a page load interrupted it; the page is already the step's own.
		const place = memory.load();
		const steps = place ? tourStepsFor(place.ids, pageExists) : [];
		if (place && place.index < steps.length) {
			this.#ids = place.ids;
			this.steps = steps;
			this.index = place.index;
			this.active = true;
		}
	}

	get isFirst(): boolean {
		return this.index === 0;
	}

	get isLast(): boolean {
		return this.index === this.steps.length - 1;
	}

	start(ids: TourIds): void {
		this.#ids = ids;
		this.steps = tourStepsFor(ids, this.pageExists);
		this.active = true;
		this.#show(0);
	}

	next(): void {
		if (!this.active) return;
		if (this.isLast) this.end();
		else this.#show(this.index + 1);
	}

	back(): void {
		if (this.active && !this.isFirst) this.#show(this.index - 1);
	}

	end(): void {
		this.active = false;
		this.index = 0;
		this.memory.save(null);
	}

	/**
	 * Called after every navigation: a user who leaves the step's page by other means has left the
	 * tour, and its card does not follow them around.
	 */
	noteLocation(pathname: string): void {
		if (!this.active || this.route === null) return;
		if (pathname !== this.route) this.end();
	}

	#show(index: number): void {
		this.index = index;
		if (!this.#ids) return;
		this.memory.save({ index, ids: this.#ids });
		const route = tourRoute(this.steps[index]!, this.#ids);
		if (route) this.navigate(route);
	}
}
