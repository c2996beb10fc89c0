/**
 * Requests to join an organisation, from the side of the user who asks.
 */
import { z } from 'zod';
import { withQuery } from '$lib/core/service';
import { recordId, type ApplicationStatus } from '$lib/core/identity';
import { cleanBusinessNumber } from '$lib/shared/format/business-number';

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

const text = z.string().nullish();

const foundOrganisation = z.looseObject({
	id: recordId,
	name: z.string(),
	logo: text,
	logoUrl: text,
	avatarUrl: text,
	businessNumber: text,
	country: text,
	discipline: text,
	accountType: text,
	/** Set when the user already belongs to it. */
	isMember: z.boolean().optional()
});
export type FoundOrganisation = z.infer<typeof foundOrganisation>;

/** The organisations a search found, listed as `organisations` or as `data`. */
export const foundOrganisations = z
	.looseObject({ organisations: z.array(foundOrganisation).optional(), data: z.array(foundOrganisation).optional() })
	.transform((answer) => answer.organisations ?? answer.data ?? []);

const joinApplication = z.looseObject({
	id: recordId,
	organisationId: recordId,
	organisationName: text,
	organisation: z.looseObject({ name: text, logoUrl: text, avatarUrl: text }).nullish(),
	status: z.string(),
	message: text,
	adminResponse: text,
	createdAt: text,
	reviewedAt: text
});
export type JoinApplication = z.infer<typeof joinApplication>;

/** The user's own requests, listed as `applications` or as `data`. */
export const joinApplications = z
	.looseObject({ applications: z.array(joinApplication).optional(), data: z.array(joinApplication).optional() })
	.transform((answer) => answer.applications ?? answer.data ?? []);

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

/** Names of the organisations the user has asked to join and not heard back from yet. */
export function pendingRequestNames(applications: readonly JoinApplication[]): string[] {
	return applications.filter((application) => application.status === 'pending').map(applicationOrganisationName);
}
