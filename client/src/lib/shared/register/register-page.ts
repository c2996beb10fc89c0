/** The pieces of a register page's frame that are not drawing. */
import { projectPortalLink } from '$lib/shared/public-links/public-links';

export interface Crumb {
	label: string;
	href?: string;
}

/** A register the public may open by scanning its QR code. */
export interface PublicRegister {
	organisationId: string;
	projectId: string;
	projectName: string;
	/** The tool's route word ("permits", "sds", ...). */
	tool: string;
	title: string;
	description?: string;
	/** The line under the code telling people what scanning does. */
	scanInstruction?: string;
}

/** "{base}/{organisationId}-p/{projectId}/{tool}/register", each part as a path segment. */
export function publicRegisterUrl(base: string, register: PublicRegister): string {
	return projectPortalLink(base, register.organisationId, register.projectId, register.tool, 'register');
}
