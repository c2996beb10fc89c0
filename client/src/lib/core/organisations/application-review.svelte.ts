/**
 * Reviewing join requests on the organisation's applications page: approve (optionally with a
 * permission template) or reject, each in its own dialog with a message to the applicant. A
 * decision shows in the list at once; the next load brings the service's own record.
 */
import { call, serviceAnswer, successText } from '$lib/core/service';
import { DialogState } from '$lib/shared/state/dialog-state.svelte';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { reviewOrder, type ReviewedApplication } from './user-applications';

export type Decision = 'approve' | 'reject';

const TEXTS: Record<Decision, { failure: string; success: string; status: string }> = {
	approve: { failure: 'Failed to approve application', success: 'Application approved successfully', status: 'approved' },
	reject: { failure: 'Failed to reject application', success: 'Application rejected', status: 'rejected' }
};

export class ApplicationReview {
	readonly approving = new DialogState<ReviewedApplication>();
	readonly rejecting = new DialogState<ReviewedApplication>();
	templateId = $state('');
	response = $state('');
	#decided = $state<Record<string, { status: string; reviewedAt: string }>>({});

	readonly #organisationId: string;
	readonly #afterDecision: () => Promise<void>;
	readonly #notify: Notifier;
	readonly #now: () => Date;

	constructor(
		organisationId: string,
		afterDecision: () => Promise<void>,
		notify: Notifier = toastNotifier,
		now: () => Date = () => new Date()
	) {
		this.#organisationId = organisationId;
		this.#afterDecision = afterDecision;
		this.#notify = notify;
		this.#now = now;
	}

	/** The loaded applications with this page's decisions applied, pending first. */
	list(applications: readonly ReviewedApplication[]): ReviewedApplication[] {
		return reviewOrder(applications.map((application) => ({ ...application, ...(this.#decided[application.id] ?? {}) })));
	}

	open(decision: Decision, application: ReviewedApplication): void {
		this.templateId = '';
		this.response = '';
		(decision === 'approve' ? this.approving : this.rejecting).show(application);
	}

	decide(decision: Decision): Promise<boolean> {
		const dialog = decision === 'approve' ? this.approving : this.rejecting;
		return dialog.run(async (application) => {
			const adminResponse = this.response.trim() || null;
			const body =
				decision === 'approve'
					? { applicationId: application.id, permissionTemplateId: this.templateId || null, adminResponse }
					: { applicationId: application.id, adminResponse };
			const path = `/api/organisations/${encodeURIComponent(this.#organisationId)}/user-applications/${decision}`;
			const sent = await call(path, serviceAnswer, { method: 'POST', json: body, failure: TEXTS[decision].failure });
			if (!sent.ok) {
				this.#notify.error(sent.error);
				return false;
			}
			this.#notify.success(successText(sent.value, TEXTS[decision].success));
			this.#decided = { ...this.#decided, [application.id]: { status: TEXTS[decision].status, reviewedAt: this.#now().toISOString() } };
			// The sidebar's pending count comes with the organisation layout.
			await this.#afterDecision();
			return true;
		});
	}
}
