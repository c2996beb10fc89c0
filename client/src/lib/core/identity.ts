/**
 * The identity records every page relies on (the signed-in user, organisations, projects and the
 * root layout's header), as the service sends them in its layout and list answers. Each type is
 * read off its schema, so what a page is told it has is what the loaders check an answer for.
 * Optional fields may be missing or null depending on which answer carried the record.
 */
import { z } from 'zod';

/** Record ids are strings; an id that arrives as a number is taken as its text. */
export const recordId = z.union([z.string().min(1), z.number().transform(String)]);

const optionalText = z.string().nullish();

export const accountType = z.enum(['host', 'guest']);
export type AccountType = z.infer<typeof accountType>;

/** The signed-in user as the layout answers describe them. */
export const userRecord = z.looseObject({
	id: recordId,
	firstName: optionalText,
	lastName: optionalText,
	email: optionalText,
	/** The user's active organisation. */
	organisationId: recordId.nullish(),
	orgName: optionalText,
	avatarUrl: optionalText,
	jobTitle: optionalText,
	phoneNumber: optionalText,
	dateOfBirth: optionalText,
	isSuperuser: z.boolean().optional()
});
export type UserRecord = z.infer<typeof userRecord>;

/** A project as the project switcher, the header and the dashboards list it. */
export const projectItem = z.looseObject({
	projectId: recordId,
	organisationId: recordId,
	organisationName: optionalText,
	name: z.string(),
	logo: optionalText,
	isArchived: z.boolean().optional()
});
export type ProjectItem = z.infer<typeof projectItem>;

/** An organisation entry of the root layout's header and of the header-data answer. */
export const headerOrganisation = z.looseObject({
	id: recordId,
	name: z.string(),
	logo: optionalText
});
export type HeaderOrganisation = z.infer<typeof headerOrganisation>;

export const activeOrganisation = z.looseObject({
	id: recordId,
	isDemo: z.boolean().optional(),
	demoExpiresAt: optionalText
});
export type ActiveOrganisation = z.infer<typeof activeOrganisation>;

/** The `header` of the root layout answer. */
export const layoutHeader = z.looseObject({
	organisations: z.array(headerOrganisation).default([]),
	projects: z.array(projectItem).default([]),
	userActiveOrganisation: activeOrganisation.nullish()
});
export type LayoutHeader = z.infer<typeof layoutHeader>;

export const officeAddress = z.looseObject({
	id: recordId.optional(),
	name: optionalText,
	streetAddress1: optionalText,
	streetAddress2: optionalText,
	city: optionalText,
	state: optionalText,
	postalCode: optionalText,
	country: optionalText
});
export type OfficeAddress = z.infer<typeof officeAddress>;

/** The organisation record of the organisation layout and dashboard answers. */
export const organisationRecord = z.looseObject({
	id: recordId,
	name: z.string(),
	logo: optionalText,
	logoUrl: optionalText,
	avatarUrl: optionalText,
	/** Stored without spaces, dashes or dots. */
	businessNumber: optionalText,
	// A kind this interface does not know is treated as none rather than failing the record.
	accountType: accountType.optional().catch(undefined),
	discipline: optionalText,
	mailPrefix: optionalText,
	description: optionalText,
	photo: optionalText,
	photoUrl: optionalText,
	mainOffice: officeAddress.nullish()
});
export type OrganisationRecord = z.infer<typeof organisationRecord>;

/** The project record of the project layout answer. */
export const projectRecord = z.looseObject({
	id: recordId.optional(),
	projectId: recordId.optional(),
	organisationId: recordId.optional(),
	name: z.string(),
	projectCode: optionalText,
	description: optionalText,
	/** A decimal text, never a binary float; left out for people who may not see it. */
	projectValue: z.union([z.string(), z.number()]).nullish(),
	projectCurrency: optionalText,
	projectStartDate: optionalText,
	projectEndDate: optionalText,
	logo: optionalText,
	projectPhoto: optionalText,
	photo: optionalText,
	archivedAt: optionalText,
	isArchived: z.boolean().optional(),
	address: officeAddress.nullish()
});
export type ProjectRecord = z.infer<typeof projectRecord>;

/** Tool key to the permission keys held in that tool. */
export const permissionMap = z.record(z.string(), z.array(z.string()));
export type PermissionMap = z.infer<typeof permissionMap>;

export const permissionTemplateSummary = z.looseObject({
	id: recordId,
	name: z.string(),
	description: optionalText
});
export type PermissionTemplateSummary = z.infer<typeof permissionTemplateSummary>;

export const favourite = z.looseObject({
	id: recordId,
	name: z.string(),
	/** A path inside the interface. */
	url: z.string(),
	description: optionalText
});
export type Favourite = z.infer<typeof favourite>;

export const applicationStatus = z.enum(['pending', 'approved', 'rejected', 'revoked']);
export type ApplicationStatus = z.infer<typeof applicationStatus>;
