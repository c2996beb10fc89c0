/** The pieces of a register page's frame that are not drawing. */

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
	const part = (text: string) => encodeURIComponent(text);
	return `${base.replace(/\/+$/, '')}/${part(register.organisationId)}-p/${part(register.projectId)}/${part(register.tool)}/register`;
}
