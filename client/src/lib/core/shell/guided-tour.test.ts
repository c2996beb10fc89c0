import { describe, expect, it, vi } from 'vitest';
import { GuidedTour, TOUR_STEPS, tourRoute } from './guided-tour.svelte';

describe('guided tour', () => {
	it('has twelve steps ending with the closing dialog', () => {
		expect(TOUR_STEPS).toHaveLength(12);
		expect(TOUR_STEPS.at(-1)).toMatchObject({ title: 'Ready to Get Started?', route: null });
	});

	it.each([
		[0, { organisationId: 'o1', projectId: 'p1' }, '/o1/dashboard'],
		[3, { organisationId: 'o1', projectId: 'p1' }, '/o1/p1/mail'],
		[3, { organisationId: 'o1', projectId: null }, '/o1/dashboard'],
		[11, { organisationId: 'o1', projectId: 'p1' }, null]
	])('step %i with %j opens %s', (index, ids, route) => {
		expect(tourRoute(TOUR_STEPS[index]!, ids)).toBe(route);
	});

	it('moves forward and back, navigating and highlighting as it goes, and ends after the last step', () => {
		const navigate = vi.fn();
		const tour = new GuidedTour(navigate);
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
});
