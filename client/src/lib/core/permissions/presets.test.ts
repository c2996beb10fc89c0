import { describe, expect, it } from 'vitest';
import { presetsFor, TEMPLATE_PRESETS, type TemplatePreset } from './presets';
import {
	ORGANISATION_PERMISSION_KEYS,
	PROJECT_PERMISSION_KEYS,
	permissionKeysOf
} from './vocabulary';

function preset(name: string): TemplatePreset {
	const found = TEMPLATE_PRESETS.find((candidate) => candidate.name === name);
	if (!found) throw new Error(`no preset ${name}`);
	return found;
}

describe('vocabulary', () => {
	it('repeats no key', () => {
		for (const keys of [ORGANISATION_PERMISSION_KEYS, PROJECT_PERMISSION_KEYS]) expect(new Set(keys).size).toBe(keys.length);
	});
});

describe('presets', () => {
	it('only grant keys of their own scope, without repeats', () => {
		for (const { name, scope, permissions } of TEMPLATE_PRESETS) {
			const vocabulary = permissionKeysOf(scope);
			expect(permissions.filter((key) => !vocabulary.includes(key)), name).toEqual([]);
			expect(new Set(permissions).size, name).toBe(permissions.length);
		}
	});

	it('are offered per scope', () => {
		expect(presetsFor('organisation').map((p) => p.name)).toEqual([
			'Organisation Admin',
			'Office Manager',
			'Finance / Accounts',
			'General Staff'
		]);
		expect(presetsFor('project').map((p) => p.icon)).toEqual([
			'Crown',
			'HardHat',
			'FileCheck',
			'ClipboardCheck',
			'Hammer',
			'Pencil',
			'Shield',
			'Eye'
		]);
	});

	it('grant everything to the two administrators', () => {
		expect(preset('Organisation Admin').permissions).toEqual([...ORGANISATION_PERMISSION_KEYS]);
		expect(preset('Project Manager').permissions).toEqual([...PROJECT_PERMISSION_KEYS]);
	});

	it('leave tenders, billing management, project deletion and report management out of Office Manager', () => {
		const missing = ORGANISATION_PERMISSION_KEYS.filter(
			(key) => !preset('Office Manager').permissions.includes(key)
		);
		expect(missing.sort()).toEqual(
			[
				'can_view_tenders',
				'can_create_tenders',
				'can_edit_tenders',
				'can_delete_tenders',
				'can_manage_billing',
				'can_delete_projects',
				'can_manage_reports'
			].sort()
		);
	});

	it('keep Site Manager away from commercial, meeting, task and administration keys', () => {
		const granted = preset('Site Manager').permissions;
		const withheld = PROJECT_PERMISSION_KEYS.filter((key) => !granted.includes(key));
		expect(withheld).toHaveLength(33);
		for (const key of [
			'can_remove_people',
			'can_manage_mail_templates',
			'can_manage_procurement_workflows',
			'can_manage_budget',
			'can_approve_variations',
			'can_resolve_issues',
			'can_create_ai_chat',
			'can_manage_meeting_actions',
			'can_delete_tasks',
			'can_manage_reports',
			'can_manage_permissions'
		]) {
			expect(withheld, key).toContain(key);
		}
		for (const key of ['can_view_contracts', 'can_edit_contracts', 'can_manage_issues', 'can_view_reports', 'can_view_calendar']) {
			expect(granted, key).toContain(key);
		}
	});

	it('give View Only exactly the view keys and directory visibility', () => {
		const granted = preset('View Only').permissions;
		expect(granted).toContain('visible_in_directory');
		expect(granted.filter((key) => !key.startsWith('can_view_'))).toEqual(['visible_in_directory']);
		expect(granted).toHaveLength(PROJECT_PERMISSION_KEYS.filter((k) => k.startsWith('can_view_')).length + 1);
		expect(granted).toContain('can_view_site_messages');
	});

	it('let a Subcontractor view and upload photos but not manage them', () => {
		const granted = preset('Subcontractor').permissions;
		expect(granted).toEqual(expect.arrayContaining(['can_view_photos', 'can_upload_photos', 'can_create_site_diary']));
		expect(granted).not.toContain('can_manage_photos');
		expect(granted).not.toContain('can_create_site_messages');
	});
});
