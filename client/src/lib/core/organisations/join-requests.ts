/**
 * Requests to join an organisation, from the side of the user who asks.
 */
import { cleanBusinessNumber } from './form-rules';
import { withQuery } from './service-calls';
import type { ApplicationStatus } from '$lib/core/identity';

export interface OrganisationSearch {
	name: string;
	businessNumber: string;
	country: string;
}

/** The search operation for the given criteria; the business number is sent without separators. */
export function organisationSearchPath(search: OrganisationSearch, includeUserOrgs = false): string {
	return withQuery('/api/organisations/search', {
		name: search.name.trim(),
		businessNumber: cleanBusinessNumber(search.businessNumber),
		country: search.country.trim(),
		includeUserOrgs: includeUserOrgs ? 'true' : undefined
	});
}

export function hasSearchCriteria(search: OrganisationSearch): boolean {
	return (
		search.name.trim() !== '' || cleanBusinessNumber(search.businessNumber) !== '' || search.country.trim() !== ''
	);
}

export interface FoundOrganisation {
	id: string;
	name: string;
	logo?: string | null;
	logoUrl?: string | null;
	avatarUrl?: string | null;
	businessNumber?: string | null;
	country?: string | null;
	discipline?: string | null;
	accountType?: string | null;
	/** Set when the user already belongs to it. */
	isMember?: boolean;
}

export interface JoinApplication {
	id: string;
	organisationId: string;
	organisationName?: string | null;
	organisation?: { name?: string | null; logoUrl?: string | null; avatarUrl?: string | null } | null;
	status: ApplicationStatus | string;
	message?: string | null;
	adminResponse?: string | null;
	createdAt?: string | null;
	reviewedAt?: string | null;
}

const STATUS_LABELS: Record<ApplicationStatus, string> = {
	pending: 'Pending',
	approved: 'Approved',
	rejected: 'Rejected',
	revoked: 'Revoked'
};

export function applicationStatusLabel(status: string): string {
	return STATUS_LABELS[status as ApplicationStatus] ?? status.charAt(0).toUpperCase() + status.slice(1);
}

export function applicationOrganisationName(application: JoinApplication): string {
	return application.organisationName ?? application.organisation?.name ?? 'Organisation';
}

/** "15 Mar 2025" style dates for the request lists; invalid or missing dates give "". */
export function shortDate(iso: string | null | undefined, timeZone?: string): string {
	if (!iso) return '';
	const date = new Date(iso);
	if (Number.isNaN(date.getTime())) return '';
	return new Intl.DateTimeFormat('en-AU', { day: 'numeric', month: 'short', year: 'numeric', timeZone }).format(date);
}

/** Names of the organisations the user has asked to join and not heard back from yet. */
export function pendingRequestNames(answer: unknown): string[] {
	const applications = typeof answer === 'object' && answer !== null ? (answer as { applications?: unknown }).applications : undefined;
	if (!Array.isArray(applications)) return [];
	return applications
		.filter((application): application is JoinApplication =>
			typeof application === 'object' && application !== null && (application as JoinApplication).status === 'pending'
		)
		.map(applicationOrganisationName);
}
