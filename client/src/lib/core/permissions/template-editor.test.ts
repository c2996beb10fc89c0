import { describe, expect, it, vi } from 'vitest';
import { TEMPLATE_PRESETS } from './presets';
import { groupByCategory, TemplateEditor, type TemplateEditorService } from './template-editor.svelte';
import type { CatalogueEntry } from './templates';

const catalogue: CatalogueEntry[] = [
	{ id: 'p1', name: 'can_view_directory', category: 'directory' },
	{ id: 'p2', name: 'visible_in_directory', category: 'directory' },
	{ id: 'p3', name: 'can_view_documents', category: 'documents' },
	{ id: 'p4', name: 'can_upload_documents', category: 'documents' },
	{ id: 'p5', name: 'can_view_mail' }
];

function fakeService(overrides: Partial<TemplateEditorService> = {}): TemplateEditorService {
	return {
		fetchCatalogue: vi.fn(async () => catalogue),
		fetchGrantedIds: vi.fn(async () => ['p3']),
		createTemplate: vi.fn(async () => ({ ok: true, message: 'created', templateId: 't9' })),
		updateTemplate: vi.fn(async () => ({ ok: true, message: 'updated' })),
		...overrides
	};
}

async function loadedEditor(service = fakeService(), template: { id: string; name: string } | null = null) {
	const editor = new TemplateEditor({
		scope: 'project',
		organisationId: 'org1',
		projectId: 'prj1',
		template,
		service
	});
	await editor.load();
	return editor;
}

describe('groupByCategory', () => {
	it('groups in order of first appearance and names missing categories "General"', () => {
		expect(groupByCategory(catalogue).map((g) => [g.label, g.entries.length])).toEqual([
			['Directory', 2],
			['Documents', 2],
			['General', 1]
		]);
	});
});

describe('category toggle', () => {
	it.each([
		['none selected', [], 'none', ['p3', 'p4']],
		['some selected', ['p4'], 'some', ['p3', 'p4']],
		['all selected', ['p3', 'p4'], 'all', []]
	])('%s: state and result of one toggle', async (_case, initially, state, after) => {
		const editor = await loadedEditor();
		editor.selected.clear();
		for (const id of initially) editor.selected.add(id);
		const documents = editor.groups.find((g) => g.label === 'Documents')!;
		expect(editor.categoryState(documents)).toBe(state);
		editor.toggleCategory(documents);
		expect([...editor.selected].filter((id) => id === 'p3' || id === 'p4').sort()).toEqual(after);
	});

	it('leaves other categories alone', async () => {
		const editor = await loadedEditor();
		editor.selected.add('p1');
		editor.toggleCategory(editor.groups.find((g) => g.label === 'Documents')!);
		expect(editor.selected.has('p1')).toBe(true);
	});
});

describe('presets', () => {
	it('fill the fields and select every preset key the catalogue has, skipping missing ones', async () => {
		const editor = await loadedEditor();
		const subcontractor = TEMPLATE_PRESETS.find((p) => p.name === 'Subcontractor')!;
		editor.applyPreset(subcontractor);
		expect(editor.name).toBe('Subcontractor');
		expect(editor.description).toBe('External trade partner with limited access');
		expect(editor.icon).toBe('Hammer');
		// The catalogue lacks most of the preset's keys; the ones it has are all selected.
		expect([...editor.selected].sort()).toEqual(['p1', 'p2', 'p3', 'p4', 'p5']);
	});

	it('replace an earlier selection', async () => {
		const editor = await loadedEditor();
		editor.applyPreset(TEMPLATE_PRESETS.find((p) => p.name === 'Finance / Accounts')!);
		expect([...editor.selected]).toEqual(['p1']);
	});
});

describe('loading and saving', () => {
	it('loads the granted ids of an existing template', async () => {
		const editor = await loadedEditor(fakeService(), { id: 't1', name: 'Site' });
		expect([...editor.selected]).toEqual(['p3']);
		expect(editor.loadError).toBeNull();
	});

	it.each([
		['catalogue', { fetchCatalogue: vi.fn(async () => Promise.reject(new Error('x'))) }, 'Failed to fetch project permissions'],
		['granted ids', { fetchGrantedIds: vi.fn(async () => Promise.reject(new Error('x'))) }, 'Failed to fetch template permissions']
	])('reports a failed %s load', async (_case, overrides, text) => {
		const editor = await loadedEditor(fakeService(overrides), { id: 't1', name: 'Site' });
		expect(editor.loadError).toBe(text);
	});

	it('creates a new template with the selected ids and the project', async () => {
		const service = fakeService();
		const editor = await loadedEditor(service);
		editor.name = '  Foreman ';
		editor.selected.add('p2');
		expect(await editor.save()).toEqual({ ok: true, message: 'created' });
		expect(service.createTemplate).toHaveBeenCalledWith(
			'project',
			{ organisationId: 'org1', projectId: 'prj1' },
			expect.objectContaining({ name: 'Foreman', permissionIds: ['p2'] })
		);
	});

	it('updates an existing template and refuses an empty name', async () => {
		const service = fakeService();
		const editor = await loadedEditor(service, { id: 't1', name: 'Site' });
		await editor.save();
		expect(service.updateTemplate).toHaveBeenCalledWith('t1', expect.objectContaining({ permissionIds: ['p3'] }));
		editor.name = ' ';
		expect((await editor.save()).ok).toBe(false);
		expect(service.updateTemplate).toHaveBeenCalledTimes(1);
	});
});
