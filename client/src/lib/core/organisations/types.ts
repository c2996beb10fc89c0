/**
 * The identity records every page inside an organisation or project relies on, as the service
 * sends them in its layout and list answers. Ids are strings; optional fields may be missing or
 * null depending on which answer carried the record.
 */

export type AccountType = 'host' | 'guest';

/** The signed-in user as the layout answers describe them. */
export interface UserRecord {
	id: string;
	firstName?: string | null;
	lastName?: string | null;
	email?: string | null;
	/** The user's active organisation. */
	organisationId?: string | null;
	orgName?: string | null;
	avatarUrl?: string | null;
	jobTitle?: string | null;
	phoneNumber?: string | null;
	dateOfBirth?: string | null;
}

/** A project as the project switcher and the dashboards list it. */
export interface ProjectItem {
	projectId: string;
	organisationId: string;
	organisationName?: string | null;
	name: string;
	logo?: string | null;
	isArchived?: boolean;
}

/** An organisation entry of the root layout's header and of the header-data answer. */
export interface HeaderOrganisation {
	id: string;
	name: string;
	logo?: string | null;
}

export interface ActiveOrganisationSummary {
	id: string;
	isDemo?: boolean;
	demoExpiresAt?: string | null;
}

/** The `header` of the root layout answer. */
export interface LayoutHeader {
	organisations?: HeaderOrganisation[];
	projects?: ProjectItem[];
	userActiveOrganisation?: ActiveOrganisationSummary | null;
}

export interface OfficeAddress {
	id?: string;
	name?: string | null;
	streetAddress1?: string | null;
	streetAddress2?: string | null;
	city?: string | null;
	state?: string | null;
	postalCode?: string | null;
	country?: string | null;
}

/** The organisation record of the organisation layout and dashboard answers. */
export interface OrganisationRecord {
	id: string;
	name: string;
	logo?: string | null;
	logoUrl?: string | null;
	avatarUrl?: string | null;
	/** Stored without spaces, dashes or dots. */
	businessNumber?: string | null;
	accountType?: AccountType;
	discipline?: string | null;
	mailPrefix?: string | null;
	description?: string | null;
	photo?: string | null;
	photoUrl?: string | null;
	mainOffice?: OfficeAddress | null;
}

/** The project record of the project layout answer. */
export interface ProjectRecord {
	id?: string;
	projectId?: string;
	organisationId?: string;
	name: string;
	projectCode?: string | null;
	description?: string | null;
	/** A decimal string, never a binary float. */
	projectValue?: string | number | null;
	projectCurrency?: string | null;
	projectStartDate?: string | null;
	projectEndDate?: string | null;
	logo?: string | null;
	projectPhoto?: string | null;
	photo?: string | null;
	archivedAt?: string | null;
	isArchived?: boolean;
	address?: OfficeAddress | null;
}

/** Tool key → permission keys held in that tool. */
export type PermissionMap = Record<string, string[]>;

export interface PermissionTemplateSummary {
	id: string;
	name: string;
	description?: string | null;
}

export interface Favourite {
	id: string;
	name: string;
	/** A path inside the interface. */
	url: string;
	description?: string | null;
}

export type ApplicationStatus = 'pending' | 'approved' | 'rejected' | 'revoked';
