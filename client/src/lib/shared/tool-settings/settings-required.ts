/** The texts of the settings-required panel a tool's pages show while the project has no lists for the tool. */

export type PanelIcon = 'mail' | 'document' | 'contract' | 'procurement' | 'settings';

export interface PanelList {
	label: string;
	examples?: string;
}

const LISTS: Record<string, readonly PanelList[]> = {
	mail: [
		{ label: 'Mail types', examples: 'RFI, Instruction, Notice' },
		{ label: 'Mail statuses', examples: 'Open, Closed, For Review' },
		{ label: 'Mail responses', examples: 'Approved, Rejected' }
	],
	documents: [
		{ label: 'Document types', examples: 'Drawing, Specification, Report' },
		{ label: 'Document statuses', examples: 'For Review, Approved' },
		{ label: 'Document disciplines', examples: 'Architecture, Structural' }
	],
	contracts: [
		{ label: 'Contract types', examples: 'Subcontract, Supply, Consultancy' },
		{ label: 'Contract statuses', examples: 'Draft, Active, Complete' }
	],
	procurement: [
		{ label: 'Procurement statuses', examples: 'Draft, Tendering, Awarded' },
		{ label: 'Procurement categories', examples: 'Trade, Supply, Services' }
	]
};

/** The lists a tool's panel names in its dialogs; "Settings" for a tool without its own. */
export function panelLists(toolName: string): readonly PanelList[] {
	return LISTS[toolName.trim().toLowerCase()] ?? [{ label: 'Settings' }];
}

export function panelHeading(toolName: string): string {
	return `${toolName} Settings Required`;
}

export function panelText(toolName: string, hasOrgTemplates: boolean, description: string | undefined): string {
	if (hasOrgTemplates) {
		return `Your organisation already has ${toolName.toLowerCase()} settings configured. Activate them for this project, or create new defaults.`;
	}
	return description ?? '';
}

/** Which buttons the panel offers. */
export function panelButtons(input: { hasOrgTemplates: boolean; canActivate: boolean; canCreateDefaults: boolean }): {
	activate: boolean;
	createDefaults: 'Create New Defaults' | 'Create Defaults' | null;
} {
	const activate = input.hasOrgTemplates && input.canActivate;
	if (activate) return { activate, createDefaults: input.canCreateDefaults ? 'Create New Defaults' : null };
	return { activate: false, createDefaults: input.canCreateDefaults ? 'Create Defaults' : null };
}

export function settingsHref(organisationId: string, projectId: string | undefined, settingsPath: string): string {
	const path = settingsPath.replace(/^\/+/, '');
	return projectId ? `/${organisationId}/${projectId}/tools/${path}` : `/${organisationId}/tools/${path}`;
}

export const DOCUMENT_PANEL_DESCRIPTION =
	'Before you can upload documents, you need to set up document types and statuses. You can create default templates or configure your own in settings.';
export const MAIL_PANEL_DESCRIPTION =
	'Before you can create mail items, you need to set up mail types and statuses. You can create default templates or configure your own in settings.';
