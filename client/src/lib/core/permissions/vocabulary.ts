/**
 * The permission vocabulary shared with the service: the tool keys a permission map is keyed by,
 * and every permission key a template can grant, in the order the template editor lists them.
 */

/** Tool keys of a project's permission map (`projectPermissions`). */
export const PROJECT_TOOL_KEYS = [
	'directory',
	'mail',
	'ai_chat',
	'documents',
	'procurement',
	'contracts',
	'inspections',
	'incidents',
	'observations',
	'sds',
	'equipment',
	'permits',
	'submittals',
	'program',
	'bookings',
	'method_statements',
	'inductions',
	'site_diary',
	// The sidebar gates Site Messages on this key, so it must be part of the project vocabulary.
	'site_messages',
	'photos',
	'meetings',
	'whiteboard',
	'reports',
	'settings',
	'tools',
	'permissions'
] as const;

/** Tool keys of an organisation's permission map (`orgPermissions`). */
export const ORGANISATION_TOOL_KEYS = [
	'directory',
	'documents',
	'tenders',
	'whiteboard',
	'reports',
	'settings',
	'tools',
	'permissions',
	'user_applications',
	'billing'
] as const;

export type ProjectToolKey = (typeof PROJECT_TOOL_KEYS)[number];
export type OrganisationToolKey = (typeof ORGANISATION_TOOL_KEYS)[number];
export type ToolKey = ProjectToolKey | OrganisationToolKey;

export const ORGANISATION_PERMISSION_KEYS = [
	'can_view_directory',
	'can_add_people',
	'can_remove_people',
	'can_manage_roles',
	'can_view_documents',
	'can_upload_documents',
	'can_register_documents',
	'can_delete_documents',
	'can_view_mail',
	'can_send_mail',
	'can_view_calendar',
	'can_manage_calendar',
	'can_view_whiteboards',
	'can_edit_whiteboards',
	'can_view_tenders',
	'can_create_tenders',
	'can_edit_tenders',
	'can_delete_tenders',
	'can_view_settings',
	'can_manage_settings',
	'can_view_tools',
	'can_manage_tools',
	'can_view_permissions',
	'can_manage_permissions',
	'can_view_user_applications',
	'can_manage_user_applications',
	'can_view_billing',
	'can_manage_billing',
	'can_create_projects',
	'can_delete_projects',
	'can_view_reports',
	'can_manage_reports'
] as const;

/** Project permission keys by area; the areas are what presets and the editor talk about. */
export const PROJECT_PERMISSION_AREAS = {
	directory: [
		'can_view_directory',
		'can_add_people',
		'can_remove_people',
		'can_manage_roles',
		'visible_in_directory'
	],
	documents: [
		'can_view_documents',
		'can_upload_documents',
		'can_register_documents',
		'can_delete_documents',
		'can_review_documents',
		'can_revise_documents'
	],
	mail: ['can_view_mail', 'can_send_mail', 'can_manage_mail_templates'],
	procurement: [
		'can_view_procurement',
		'can_create_procurement',
		'can_edit_procurement',
		'can_delete_procurement',
		'can_manage_procurement_workflows'
	],
	contracts: [
		'can_view_contracts',
		'can_create_contracts',
		'can_edit_contracts',
		'can_delete_contracts',
		'can_manage_budget',
		'can_submit_progress_claims',
		'can_approve_progress_claims',
		'can_submit_variations',
		'can_approve_variations'
	],
	photos: ['can_view_photos', 'can_upload_photos', 'can_manage_photos'],
	sds: ['can_view_sds', 'can_create_sds', 'can_manage_sds'],
	equipment: ['can_view_equipment', 'can_create_equipment', 'can_manage_equipment'],
	permits: ['can_view_permits', 'can_create_permits', 'can_manage_permits'],
	method_statements: [
		'can_view_method_statements',
		'can_create_method_statements',
		'can_manage_method_statements'
	],
	inductions: ['can_view_inductions', 'can_create_inductions', 'can_manage_inductions'],
	site_diary: ['can_view_site_diary', 'can_create_site_diary', 'can_manage_site_diary'],
	site_messages: [
		'can_view_site_messages',
		'can_create_site_messages',
		'can_manage_site_messages'
	],
	inspections: [
		'can_view_inspections',
		'can_execute_inspections',
		'can_manage_inspections',
		'can_manage_issues',
		'can_resolve_issues'
	],
	incidents: ['can_view_incidents', 'can_create_incidents', 'can_manage_incidents'],
	observations: ['can_view_observations', 'can_create_observations', 'can_manage_observations'],
	ai_chat: ['can_view_ai_chat', 'can_create_ai_chat'],
	calendar: ['can_view_calendar', 'can_manage_calendar'],
	whiteboards: ['can_view_whiteboards', 'can_edit_whiteboards'],
	meetings: [
		'can_view_meetings',
		'can_create_meetings',
		'can_edit_meetings',
		'can_delete_meetings',
		'can_manage_meeting_actions'
	],
	tasks: ['can_view_tasks', 'can_create_tasks', 'can_edit_tasks', 'can_delete_tasks'],
	bookings: ['can_view_bookings', 'can_create_bookings', 'can_approve_bookings', 'can_manage_bookings'],
	submittals: [
		'can_view_submittals',
		'can_create_submittals',
		'can_manage_submittals',
		'can_review_submittals'
	],
	program: ['can_view_program', 'can_create_program', 'can_manage_program'],
	reports: ['can_view_reports', 'can_manage_reports'],
	settings: ['can_view_settings', 'can_manage_settings'],
	tools: ['can_view_tools', 'can_manage_tools'],
	permissions: ['can_view_permissions', 'can_manage_permissions']
} as const;

export type ProjectPermissionArea = keyof typeof PROJECT_PERMISSION_AREAS;

export const PROJECT_PERMISSION_KEYS: readonly string[] = Object.values(
	PROJECT_PERMISSION_AREAS
).flat();

export type PermissionScope = 'organisation' | 'project';

export function permissionKeysOf(scope: PermissionScope): readonly string[] {
	return scope === 'organisation' ? ORGANISATION_PERMISSION_KEYS : PROJECT_PERMISSION_KEYS;
}
