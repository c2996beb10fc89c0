/**
 * The tools with settings pages, in menu order: the index's table, and which of them have their
 * lists built. The others show a frame saying their settings are not set up yet until their tool lands.
 */

export interface SettingsTool {
	/** The word under ".../tools/". */
	segment: string;
	title: string;
	description: string;
	/** The organisation index's wording where it differs. */
	organisationDescription?: string;
	sections: readonly string[];
	projectOnly?: boolean;
	/** Whether the tool's lists can be configured here yet. */
	built: boolean;
}

export const SETTINGS_TOOLS: readonly SettingsTool[] = [
	{ segment: 'mail', title: 'Mail', description: 'Configure mail types, statuses, and responses', sections: ['Mail Types', 'Mail Statuses', 'Mail Responses', 'Text Templates'], built: true },
	{ segment: 'documents', title: 'Documents', description: 'Manage document types, statuses, and disciplines', sections: ['Document Types', 'Document Statuses', 'Disciplines'], built: true },
	{
		segment: 'contracts',
		title: 'Contracts',
		description: 'Set up contract types and statuses',
		sections: ['Contract Types', 'Contract Statuses', 'Tax Rates', 'Compliance Documents', 'Retention Defaults', 'Progress Claim Workflows', 'Contract Execution Workflows', 'Variation Workflows'],
		built: false
	},
	{ segment: 'budget-codes', title: 'Budget Codes', description: 'Configure cost types and budget codes', sections: ['Cost Types', 'Cost Codes'], built: false },
	{ segment: 'procurement', title: 'Procurement', description: 'Manage procurement statuses and categories', sections: ['Statuses', 'Categories'], built: false },
	{ segment: 'inspections', title: 'Inspections', description: 'Templates, notifications, and inspection configuration', sections: [], built: false },
	{ segment: 'locations', title: 'Locations', description: 'Manage project location hierarchy', sections: [], projectOnly: true, built: false },
	{ segment: 'incidents', title: 'Incidents', description: 'Configure incident types and settings', organisationDescription: 'Configure incident types for your organisation', sections: [], built: false },
	{ segment: 'injuries', title: 'Injuries', description: 'Manage injury classification lists', sections: [], built: false },
	{ segment: 'observations', title: 'Observations', description: 'Configure observation types and settings', organisationDescription: 'Configure observation types for your organisation', sections: [], built: false },
	{ segment: 'meetings', title: 'Meetings', description: 'Configure meeting types and templates', sections: [], built: false },
	{ segment: 'equipment', title: 'Equipment', description: 'Configure equipment categories and types', sections: [], built: false },
	{ segment: 'permits', title: 'Permits', description: 'Configure permit types and checklists', organisationDescription: 'Configure permit types for your organisation', sections: [], built: false },
	{ segment: 'submittals', title: 'Submittals', description: 'Configure submittal types, spec sections, review stamps, and workflows', sections: [], built: false },
	{ segment: 'program', title: 'Program', description: 'Configure program calendars, scheduling defaults, and display settings', sections: [], built: false },
	{ segment: 'bookings', title: 'Bookings', description: 'Configure booking types, resources, and conflict settings', sections: [], projectOnly: true, built: false },
	{ segment: 'method-statements', title: 'Method Statements', description: 'Configure method statement activity types', sections: ['Activity Types'], built: false },
	{
		segment: 'inductions',
		title: 'Inductions',
		description: 'Configure induction content, licence types, and compliance settings',
		sections: ['Job Titles', 'License Types', 'Medical Questions', 'Content Tiers', 'Project Settings'],
		built: false
	},
	{ segment: 'site-diary', title: 'Site Diary', description: 'Configure site diary sections and approval workflows', sections: [], projectOnly: true, built: false },
	{
		segment: 'public-site',
		title: 'Public Site',
		description: 'Configure the public project portal, PPE requirements, and contact form',
		organisationDescription: 'Configure the public organisation portal and public documents',
		sections: ['Public Documents', 'Minimum PPE', 'Contact Settings'],
		built: true
	}
];

/** The tools of one level: a project has them all, an organisation all but the project-only ones. */
export function settingsTools(project: boolean): readonly SettingsTool[] {
	return project ? SETTINGS_TOOLS : SETTINGS_TOOLS.filter((tool) => !tool.projectOnly);
}

export function toolDescription(tool: SettingsTool, project: boolean): string {
	return project ? tool.description : (tool.organisationDescription ?? tool.description);
}

/** The tool at `segment` on this level, if it has settings there. */
export function settingsToolAt(segment: string, project: boolean): SettingsTool | null {
	return settingsTools(project).find((tool) => tool.segment === segment) ?? null;
}

export function toolsBase(organisationId: string, projectId?: string): string {
	return projectId ? `/${organisationId}/${projectId}/tools` : `/${organisationId}/tools`;
}

/** Where a level's lists come from: the organisation's all-tools answer, or the project's answer for one tool. */
export function toolDataPath(scope: { organisationId: string; projectId?: string }, tool: 'documents' | 'mail'): string {
	if (!scope.projectId) return `/api/organisation/${scope.organisationId}/tools`;
	const list = tool === 'documents' ? 'document-templates' : 'mail-templates';
	return `/api/project/${scope.organisationId}/${scope.projectId}/tools/${list}`;
}
