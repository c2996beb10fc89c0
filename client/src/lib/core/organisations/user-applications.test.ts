import { describe, expect, it } from 'vitest';
import { applicantName, reviewOrder, sourceLabel, type ReviewedApplication } from './user-applications';

describe('user applications', () => {
	it.each([
		[{ id: 'a', status: 'pending', source: 'project_admin' }, 'Project Admin'],
		[{ id: 'a', status: 'pending', addedByProjectAdmin: true }, 'Project Admin'],
		[{ id: 'a', status: 'pending', source: 'user_request' }, 'User Request'],
		[{ id: 'a', status: 'pending' }, 'User Request']
	])('source of %j is %s', (application, label) => {
		expect(sourceLabel(application)).toBe(label);
	});

	it.each([
		[{ id: 'a', status: 'pending', user: { firstName: 'Ana', lastName: 'Reyes' } }, 'Ana Reyes'],
		[{ id: 'a', status: 'pending', firstName: 'Tom' }, 'Tom'],
		[{ id: 'a', status: 'pending', email: 'x@example.com' }, 'x@example.com']
	])('applicant of %j is %s', (application, name) => {
		expect(applicantName(application)).toBe(name);
	});

	it('lists pending requests oldest first, then reviewed ones newest first', () => {
		const list: ReviewedApplication[] = [
			{ id: 'r-old', status: 'approved', createdAt: '2025-01-01T00:00:00Z', reviewedAt: '2025-01-02T00:00:00Z' },
			{ id: 'p-new', status: 'pending', createdAt: '2025-03-01T00:00:00Z' },
			{ id: 'r-new', status: 'rejected', createdAt: '2025-01-01T00:00:00Z', reviewedAt: '2025-02-10T00:00:00Z' },
			{ id: 'p-old', status: 'pending', createdAt: '2025-02-01T00:00:00Z' }
		];
		expect(reviewOrder(list).map((a) => a.id)).toEqual(['p-old', 'p-new', 'r-new', 'r-old']);
	});
});
