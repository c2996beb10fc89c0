import { describe, expect, it } from 'vitest';
import { permissionLabel } from './templates';

describe('permissionLabel', () => {
	it.each([
		['can_view_permits', 'View permits'],
		['visible_in_directory', 'Visible in directory'],
		['can_view_sds', 'View SDS'],
		['can_create_ai_chat', 'Create AI chat'],
		['can_manage_mail_templates', 'Manage mail templates']
	])('%s -> %s', (key, label) => {
		expect(permissionLabel(key)).toBe(label);
	});
});
