import { describe, expect, it, vi } from 'vitest';
import { GuidedTour, sessionTourMemory, TOUR_STEPS, tourRoute, tourStepsFor, type TourMemory } from './guided-tour.svelte';

const everyPageBuilt = () => true;
const noMemory: TourMemory = { load: () => null, save: () => undefined };

describe('guided tour', () => {
	it('has twelve steps ending with the closing dialog', () => {
		expect(TOUR_STEPS).toHaveLength(12);
		expect(TOUR_STEPS.at(-1)).toMatchObject({ title: 'Ready to Get Started?', route: null });
	});

	it.each([
		[0, { organisationId: 'o1', projectId: 'p1' }, '/o1/dashboard'],
		[3, { organisationId: 'o1', projectId: 'p1' }, '/o1/p1/mail/inbox'],
		[3, { organisationId: 'o1', projectId: null }, '/o1/dashboard'],
		[11, { organisationId: 'o1', projectId: 'p1' }, null]
	])('step %i with %j opens %s', (index, ids, route) => {
		expect(tourRoute(TOUR_STEPS[index]!, ids)).toBe(route);
	});

	it('moves forward and back, navigating and highlighting as it goes, and ends after the last step', () => {
		const navigate = vi.fn();
		const tour = new GuidedTour(navigate, noMemory, everyPageBuilt);
		tour.start({ organisationId: 'o1', projectId: 'p1' });
		expect(navigate).toHaveBeenLastCalledWith('/o1/dashboard');
		tour.back();
		expect(tour.index).toBe(0);
		tour.next();
		tour.next();
		expect(tour.step?.title).toBe('Project Dashboard');
		expect(tour.highlight).toBe('Project Dashboard');
		expect(navigate).toHaveBeenLastCalledWith('/o1/p1/dashboard');
		tour.back();
		expect(tour.step?.title).toBe('Organisation Directory');
		for (let i = 0; i < 10; i++) tour.next();
		expect(tour.step?.title).toBe('Ready to Get Started?');
		tour.next();
		expect(tour.active).toBe(false);
		expect(tour.step).toBeNull();
	});

	it.each([
		['with a project', { organisationId: 'o1', projectId: 'p1' }, ['Welcome to Mavoli', 'Project Dashboard', 'Ready to Get Started?']],
		['without a project', { organisationId: 'o1', projectId: null }, ['Welcome to Mavoli', 'Ready to Get Started?']]
	])('points only at built pages %s', (_case, ids, titles) => {
		const built = new Set(['/o1/dashboard', '/o1/p1/dashboard']);
		expect(tourStepsFor(ids, (url) => built.has(url)).map((step) => step.title)).toEqual(titles);
	});

	it.each([
		['the step’s own page keeps it', '/o1/p1/dashboard', true],
		['another page ends it', '/o1/p1/settings', false]
	])('%s', (_case, pathname, active) => {
		const tour = new GuidedTour(vi.fn(), noMemory, everyPageBuilt);
		tour.start({ organisationId: 'o1', projectId: 'p1' });
		tour.next();
		tour.next();
		tour.noteLocation(pathname);
		expect(tour.active).toBe(active);
	});

	it('stays open on the closing dialog wherever the user is', () => {
		const tour = new GuidedTour(vi.fn(), noMemory, (url) => url.endsWith('/dashboard'));
		tour.start({ organisationId: 'o1', projectId: 'p1' });
		tour.next();
		tour.next();
		expect(tour.step?.title).toBe('Ready to Get Started?');
		tour.noteLocation('/somewhere');
		expect(tour.active).toBe(true);
	});

	describe('across a full page load', () => {
		function stubSessionStorage(): Map<string, string> {
			const items = new Map<string, string>();
			vi.stubGlobal('window', {
				sessionStorage: {
					getItem: (key: string) => items.get(key) ?? null,
					setItem: (key: string, value: string) => void items.set(key, value),
					removeItem: (key: string) => void items.delete(key)
				}
			});
			return items;
		}

		it('picks up at the same step without navigating again, and forgets the place when it ends', () => {
			stubSessionStorage();
			const first = new GuidedTour(vi.fn(), sessionTourMemory, everyPageBuilt);
			first.start({ organisationId: 'o1', projectId: 'p1' });
			first.next();
			first.next();

			const navigate = vi.fn();
			const reloaded = new GuidedTour(navigate, sessionTourMemory, everyPageBuilt);
			expect(reloaded.active).toBe(true);
			expect(reloaded.step?.title).toBe('Project Dashboard');
			expect(navigate).not.toHaveBeenCalled();
			reloaded.next();
			expect(navigate).toHaveBeenLastCalledWith('/o1/p1/mail/inbox');

			reloaded.end();
			expect(new GuidedTour(vi.fn()).active).toBe(false);
		});

		it.each([
			['nothing stored', null],
			['not JSON', '{'],
			['a step past the end', JSON.stringify({ index: 12, ids: { organisationId: 'o1', projectId: null } })],
			['a fractional step', JSON.stringify({ index: 1.5, ids: { organisationId: 'o1', projectId: null } })],
			['ids without an organisation', JSON.stringify({ index: 1, ids: { projectId: 'p1' } })]
		])('starts inactive with %s', (_case, stored) => {
			const items = stubSessionStorage();
			if (stored !== null) items.set('mavoli-guided-tour', stored);
			expect(sessionTourMemory.load()).toBeNull();
			expect(new GuidedTour(vi.fn()).active).toBe(false);
		});
	});
});
