/**
 * Join requests as an organisation's administrators review them.
 */
import { personName } from './administrators';

export interface ReviewedApplication {
	id: string;
	status: string;
	source?: string | null;
	/** Set when a project administrator added the person and the membership awaits approval. */
	addedByProjectAdmin?: boolean;
	message?: string | null;
	adminResponse?: string | null;
	createdAt?: string | null;
	reviewedAt?: string | null;
	projectName?: string | null;
	user?: { firstName?: string | null; lastName?: string | null; name?: string | null; email?: string | null; avatarUrl?: string | null } | null;
	firstName?: string | null;
	lastName?: string | null;
	email?: string | null;
	avatarUrl?: string | null;
}

export function applicantName(application: ReviewedApplication): string {
	return personName(application.user ?? application);
}

export function applicantEmail(application: ReviewedApplication): string {
	return application.user?.email ?? application.email ?? '';
}

export function isFromProjectAdmin(application: ReviewedApplication): boolean {
	return application.addedByProjectAdmin === true || application.source === 'project_admin';
}

export function sourceLabel(application: ReviewedApplication): string {
	return isFromProjectAdmin(application) ? 'Project Admin' : 'User Request';
}

/** Pending first (oldest first, as they wait longest), then the reviewed ones, newest first. */
export function reviewOrder(applications: readonly ReviewedApplication[]): ReviewedApplication[] {
	const time = (iso: string | null | undefined) => (iso ? Date.parse(iso) || 0 : 0);
	const pending = applications.filter((a) => a.status === 'pending').sort((a, b) => time(a.createdAt) - time(b.createdAt));
	const reviewed = applications
		.filter((a) => a.status !== 'pending')
		.sort((a, b) => time(b.reviewedAt ?? b.createdAt) - time(a.reviewedAt ?? a.createdAt));
	return [...pending, ...reviewed];
}
