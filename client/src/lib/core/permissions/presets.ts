/**
 * Ready-made templates offered in the template editor. Their permission sets are computed from
 * the vocabulary so that a key added to an area reaches the presets that take "every key" of it.
 */
import {
	ORGANISATION_PERMISSION_KEYS,
	PROJECT_PERMISSION_AREAS,
	PROJECT_PERMISSION_KEYS,
	type PermissionScope,
	type ProjectPermissionArea
} from './vocabulary';

export const TEMPLATE_ICONS = [
	'Shield',
	'Users',
	'Crown',
	'Star',
	'Lock',
	'UserCheck',
	'UserCog',
	'UserPlus',
	'Settings',
	'Key',
	'FileCheck',
	'Briefcase',
	'Hammer',
	'HardHat',
	'ClipboardCheck',
	'Eye',
	'Pencil'
] as const;

export type TemplateIcon = (typeof TEMPLATE_ICONS)[number];

export const DEFAULT_TEMPLATE_ICON: TemplateIcon = 'Users';

export function templateIconOrDefault(icon: unknown): TemplateIcon {
	return TEMPLATE_ICONS.includes(icon as TemplateIcon) ? (icon as TemplateIcon) : DEFAULT_TEMPLATE_ICON;
}

export interface TemplatePreset {
	name: string;
	scope: PermissionScope;
	description: string;
	icon: TemplateIcon;
	permissions: readonly string[];
}

const area = (name: ProjectPermissionArea): readonly string[] => PROJECT_PERMISSION_AREAS[name];

const allBut = (keys: readonly string[], excluded: readonly string[]): string[] =>
	keys.filter((key) => !excluded.includes(key));

/** The "view" and "create" (or "upload") keys of each named area. */
function viewAndCreate(...areas: ProjectPermissionArea[]): string[] {
	return areas.flatMap((name) =>
		area(name).filter((key) => /^can_(view|create|upload)_/.test(key))
	);
}

const TENDER_KEYS = ORGANISATION_PERMISSION_KEYS.filter((key) => key.endsWith('_tenders'));

const CLAIM_AND_VARIATION_KEYS = [
	'can_submit_progress_claims',
	'can_approve_progress_claims',
	'can_submit_variations',
	'can_approve_variations'
];

export const TEMPLATE_PRESETS: readonly TemplatePreset[] = [
	{
		name: 'Organisation Admin',
		scope: 'organisation',
		description: 'Full organisation access with all permissions enabled',
		icon: 'Crown',
		permissions: [...ORGANISATION_PERMISSION_KEYS]
	},
	{
		name: 'Office Manager',
		scope: 'organisation',
		description: 'Day-to-day organisation management and administration',
		icon: 'Briefcase',
		permissions: allBut(ORGANISATION_PERMISSION_KEYS, [
			...TENDER_KEYS,
			'can_manage_billing',
			'can_delete_projects',
			'can_manage_reports'
		])
	},
	{
		name: 'Finance / Accounts',
		scope: 'organisation',
		description: 'Billing and financial oversight',
		icon: 'Key',
		permissions: ['can_view_directory', 'can_view_billing', 'can_manage_billing', 'can_view_settings']
	},
	{
		name: 'General Staff',
		scope: 'organisation',
		description: 'Basic organisation member with standard access',
		icon: 'Users',
		permissions: [
			'can_view_directory',
			'can_view_documents',
			'can_upload_documents',
			'can_view_mail',
			'can_send_mail'
		]
	},
	{
		name: 'Project Manager',
		scope: 'project',
		description: 'Full project control with all permissions enabled',
		icon: 'Crown',
		permissions: [...PROJECT_PERMISSION_KEYS]
	},
	{
		name: 'Site Manager',
		scope: 'project',
		description: 'On-site project management and coordination',
		icon: 'HardHat',
		permissions: allBut(PROJECT_PERMISSION_KEYS, [
			'can_remove_people',
			'can_manage_mail_templates',
			...area('procurement'),
			'can_create_contracts',
			'can_delete_contracts',
			'can_manage_budget',
			...CLAIM_AND_VARIATION_KEYS,
			'can_resolve_issues',
			...area('ai_chat'),
			...area('meetings'),
			...area('tasks'),
			'can_manage_reports',
			...area('settings'),
			...area('tools'),
			...area('permissions')
		])
	},
	{
		name: 'Contract Administrator',
		scope: 'project',
		description: 'Contract management, claims, and procurement',
		icon: 'FileCheck',
		permissions: [
			'can_view_directory',
			'visible_in_directory',
			'can_view_documents',
			'can_upload_documents',
			'can_register_documents',
			'can_view_mail',
			'can_send_mail',
			...area('procurement'),
			...area('contracts'),
			'can_view_submittals',
			'can_create_submittals',
			'can_review_submittals',
			'can_view_program'
		]
	},
	{
		name: 'Document Controller',
		scope: 'project',
		description: 'Document management and distribution specialist',
		icon: 'ClipboardCheck',
		permissions: [
			'can_view_directory',
			'visible_in_directory',
			...area('documents'),
			'can_view_mail',
			'can_send_mail',
			'can_view_submittals',
			'can_create_submittals',
			'can_review_submittals',
			'can_view_program',
			'can_view_whiteboards'
		]
	},
	{
		name: 'Subcontractor',
		scope: 'project',
		description: 'External trade partner with limited access',
		icon: 'Hammer',
		permissions: [
			'can_view_directory',
			'visible_in_directory',
			'can_view_documents',
			'can_upload_documents',
			'can_view_mail',
			'can_send_mail',
			'can_view_contracts',
			'can_submit_progress_claims',
			'can_submit_variations',
			...viewAndCreate(
				'photos',
				'sds',
				'equipment',
				'permits',
				'method_statements',
				'inductions',
				'site_diary'
			),
			'can_view_site_messages',
			'can_view_bookings',
			'can_create_bookings',
			'can_view_inspections',
			'can_resolve_issues',
			'can_view_incidents',
			'can_view_observations',
			'can_view_submittals',
			'can_create_submittals',
			'can_view_program'
		]
	},
	{
		name: 'Design Consultant',
		scope: 'project',
		description: 'Architects, engineers, and design professionals',
		icon: 'Pencil',
		permissions: [
			'can_view_directory',
			'visible_in_directory',
			'can_view_documents',
			'can_upload_documents',
			'can_register_documents',
			'can_revise_documents',
			'can_view_mail',
			'can_send_mail',
			'can_view_whiteboards',
			'can_edit_whiteboards',
			'can_view_submittals',
			'can_review_submittals',
			'can_view_program'
		]
	},
	{
		name: 'Inspector / Superintendent',
		scope: 'project',
		description: 'Quality assurance and compliance oversight',
		icon: 'Shield',
		permissions: [
			'can_view_directory',
			'visible_in_directory',
			'can_view_documents',
			'can_upload_documents',
			...viewAndCreate(
				'photos',
				'sds',
				'equipment',
				'permits',
				'method_statements',
				'inductions',
				'site_diary',
				'site_messages',
				'bookings',
				'incidents',
				'observations'
			),
			'can_manage_sds',
			'can_view_inspections',
			'can_execute_inspections',
			'can_manage_issues',
			'can_view_calendar',
			'can_view_submittals',
			'can_review_submittals',
			'can_view_program'
		]
	},
	{
		name: 'View Only',
		scope: 'project',
		description: 'Read-only observer with view permissions only',
		icon: 'Eye',
		permissions: [
			'visible_in_directory',
			...PROJECT_PERMISSION_KEYS.filter((key) => key.startsWith('can_view_'))
		]
	}
];

export function presetsFor(scope: PermissionScope): TemplatePreset[] {
	return TEMPLATE_PRESETS.filter((preset) => preset.scope === scope);
}
