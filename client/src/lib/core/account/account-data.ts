/**
 * The answers of the account pages' loads, checked before they are shown.
 */
import { z } from 'zod';
import { recordId } from '$lib/core/identity';

const text = z.string().nullish();

export const accountUser = z.looseObject({
	id: recordId,
	email: z.string(),
	firstName: text,
	lastName: text,
	jobTitle: text,
	phoneNumber: text,
	dateOfBirth: text,
	avatarUrl: text,
	googleId: text,
	microsoftId: text,
	appleId: text,
	googleEmail: text,
	microsoftEmail: text,
	appleEmail: text,
	hasPassword: z.boolean().optional()
});
export type AccountUser = z.infer<typeof accountUser>;

export const organisationSummary = z.looseObject({ id: recordId, name: z.string(), logoUrl: text });
export type OrganisationSummary = z.infer<typeof organisationSummary>;

export const userOrganisation = z.looseObject({
	organisationId: recordId,
	organisation: organisationSummary,
	role: z.string().nullish(),
	isActive: z.boolean().catch(false)
});
export type UserOrganisation = z.infer<typeof userOrganisation>;

export const profileAnswer = z.looseObject({
	user: accountUser,
	userOrganisations: z.array(userOrganisation).catch([]),
	availableOrganisations: z.array(organisationSummary).catch([])
});
export type ProfileData = z.infer<typeof profileAnswer>;

export const LANGUAGES = ['English', 'French', 'German', 'Spanish', 'Portuguese', 'Russian', 'Japanese', 'Korean', 'Chinese'] as const;

export const communicationValues = z.object({
	transactionalEmails: z.boolean(),
	marketingEmails: z.boolean(),
	newsletterEmails: z.boolean(),
	securityEmails: z.boolean(),
	productUpdates: z.boolean()
});
export type CommunicationValues = z.infer<typeof communicationValues>;

export const DEFAULT_COMMUNICATION: CommunicationValues = {
	transactionalEmails: true,
	marketingEmails: false,
	newsletterEmails: false,
	securityEmails: true,
	productUpdates: false
};

export const preferencesAnswer = z.looseObject({
	language: z.string().catch('English'),
	timezone: z.string().nullish(),
	communication: communicationValues.catch(DEFAULT_COMMUNICATION)
});
export type PreferencesData = z.infer<typeof preferencesAnswer>;

export const personalDocument = z.looseObject({
	id: recordId,
	fileKey: z.string(),
	fileName: z.string(),
	displayName: z.string(),
	fileSize: z.number().catch(0),
	mimeType: z.string().catch('application/octet-stream'),
	category: z.string().catch('other'),
	url: text
});
export type PersonalDocument = z.infer<typeof personalDocument>;

export const documentsAnswer = z.looseObject({ documents: z.array(personalDocument), userId: recordId });
