import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { ApplicationReview } from './application-review.svelte';
import type { ReviewedApplication } from './user-applications';

const NOW = new Date('2026-07-01T02:00:00Z');
const PENDING: ReviewedApplication[] = [
	{ id: 'a1', status: 'pending', createdAt: '2026-06-01T00:00:00Z' },
	{ id: 'a2', status: 'pending', createdAt: '2026-06-02T00:00:00Z' }
];

function newReview() {
	const afterDecision = vi.fn(async () => {});
	const notify = { success: vi.fn(), error: vi.fn() };
	return { review: new ApplicationReview('o1', afterDecision, notify, () => NOW), afterDecision, notify };
}

describe('ApplicationReview', () => {
	it.each([
		{
			decision: 'approve',
			templateId: 't7',
			response: ' Welcome ',
			body: { applicationId: 'a1', permissionTemplateId: 't7', adminResponse: 'Welcome' },
			answer: { success: true, message: 'Jo can now sign in' },
			toast: 'Jo can now sign in',
			status: 'approved'
		},
		{
			decision: 'approve',
			templateId: '',
			response: '',
			body: { applicationId: 'a1', permissionTemplateId: null, adminResponse: null },
			answer: { success: true },
			toast: 'Application approved successfully',
			status: 'approved'
		},
		{
			decision: 'reject',
			templateId: 't7',
			response: 'Not our company',
			body: { applicationId: 'a1', adminResponse: 'Not our company' },
			answer: { success: true },
			toast: 'Application rejected',
			status: 'rejected'
		}
	] as const)('$decision sends $body and shows the decision at once', async ({ decision, templateId, response, body, answer, toast, status }) => {
		const service = fakeService({ status: 200, body: answer });
		const { review, afterDecision, notify } = newReview();
		review.open(decision, PENDING[0]!);
		review.templateId = templateId;
		review.response = response;

		expect(await review.decide(decision)).toBe(true);

		expect(service.sent).toEqual([{ method: 'POST', path: `/api/organisations/o1/user-applications/${decision}`, body }]);
		expect(notify.success).toHaveBeenCalledWith(toast);
		expect(afterDecision).toHaveBeenCalledOnce();
		expect([review.approving.open, review.rejecting.open]).toEqual([false, false]);
		// The decided one moves behind the one still pending.
		expect(review.list(PENDING).map((application) => [application.id, application.status, application.reviewedAt])).toEqual([
			['a2', 'pending', undefined],
			['a1', status, NOW.toISOString()]
		]);
	});

	it('keeps the dialog and the message when the service refuses', async () => {
		fakeService({ status: 403, body: { success: false, error: 'Only administrators can review applications' } });
		const { review, afterDecision, notify } = newReview();
		review.open('reject', PENDING[1]!);
		review.response = 'Sorry';

		expect(await review.decide('reject')).toBe(false);

		expect(notify.error).toHaveBeenCalledWith('Only administrators can review applications');
		expect([review.rejecting.open, review.response, afterDecision.mock.calls.length]).toEqual([true, 'Sorry', 0]);
		expect(review.list(PENDING).every((application) => application.status === 'pending')).toBe(true);
	});

	it('starts each dialog with no template and no message', () => {
		const { review } = newReview();
		review.templateId = 't1';
		review.response = 'left over';
		review.open('approve', PENDING[0]!);
		expect([review.templateId, review.response, review.approving.subject?.id]).toEqual(['', '', 'a1']);
	});
});
