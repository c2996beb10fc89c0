/**
 * State of the template editor dialog: the catalogue grouped by category, the granted set, preset
 * application and saving. Kept out of the component so the selection rules can be tested.
 */
import { SvelteSet } from 'svelte/reactivity';
import type { TemplatePreset, TemplateIcon } from './presets';
import { DEFAULT_TEMPLATE_ICON, templateIconOrDefault } from './presets';
import {
	createTemplate,
	fetchCatalogue,
	fetchGrantedIds,
	scopeWord,
	updateTemplate,
	type ActionResult,
	type CatalogueEntry,
	type PermissionTemplate
} from './templates';
import type { PermissionScope } from './vocabulary';

export interface CategoryGroup {
	label: string;
	entries: CatalogueEntry[];
}

export type CategoryState = 'all' | 'some' | 'none';

function categoryLabel(category: string | null | undefined): string {
	const word = category?.trim() || 'general';
	return word.charAt(0).toUpperCase() + word.slice(1);
}

/** Groups catalogue entries by category, in the order categories first appear. */
export function groupByCategory(entries: readonly CatalogueEntry[]): CategoryGroup[] {
	const groups = new Map<string, CatalogueEntry[]>();
	for (const entry of entries) {
		const label = categoryLabel(entry.category);
		const group = groups.get(label);
		if (group) group.push(entry);
		else groups.set(label, [entry]);
	}
	return [...groups].map(([label, grouped]) => ({ label, entries: grouped }));
}

/** Whatever the editor talks to; the service by default, fakes in tests. */
export interface TemplateEditorService {
	fetchCatalogue: typeof fetchCatalogue;
	fetchGrantedIds: typeof fetchGrantedIds;
	createTemplate: typeof createTemplate;
	updateTemplate: typeof updateTemplate;
}

const serviceOperations: TemplateEditorService = {
	fetchCatalogue,
	fetchGrantedIds,
	createTemplate,
	updateTemplate
};

export interface TemplateEditorOptions {
	scope: PermissionScope;
	organisationId: string;
	/** The project whose template this is; null for organisation templates and organisation-wide project templates. */
	projectId: string | null;
	/** The template being edited, or null for a new one. */
	template: PermissionTemplate | null;
	service?: TemplateEditorService;
}

export class TemplateEditor {
	name = $state('');
	description = $state('');
	icon = $state<TemplateIcon>(DEFAULT_TEMPLATE_ICON);
	catalogue = $state<CatalogueEntry[]>([]);
	readonly selected = new SvelteSet<string>();
	loading = $state(false);
	saving = $state(false);
	loadError = $state<string | null>(null);

	readonly groups = $derived(groupByCategory(this.catalogue));

	readonly #options: TemplateEditorOptions;
	readonly #service: TemplateEditorService;

	constructor(options: TemplateEditorOptions) {
		this.#options = options;
		this.#service = options.service ?? serviceOperations;
		const template = options.template;
		if (template) {
			this.name = template.name;
			this.description = template.description ?? '';
			this.icon = templateIconOrDefault(template.icon);
		}
	}

	get scope(): PermissionScope {
		return this.#options.scope;
	}

	get isNew(): boolean {
		return this.#options.template === null;
	}

	/** Loads the catalogue and, for an existing template, its granted ids, together. */
	async load(): Promise<void> {
		this.loading = true;
		this.loadError = null;
		const template = this.#options.template;
		const [catalogue, granted] = await Promise.allSettled([
			this.#service.fetchCatalogue(this.scope),
			template ? this.#service.fetchGrantedIds(template.id) : Promise.resolve([])
		]);
		if (catalogue.status === 'fulfilled') {
			this.catalogue = catalogue.value;
		} else {
			console.warn('[permissions] catalogue not loaded:', catalogue.reason);
			this.loadError = `Failed to fetch ${scopeWord(this.scope)} permissions`;
		}
		if (granted.status === 'fulfilled') {
			this.selected.clear();
			for (const id of granted.value) this.selected.add(id);
		} else {
			console.warn('[permissions] template permissions not loaded:', granted.reason);
			this.loadError ??= 'Failed to fetch template permissions';
		}
		this.loading = false;
	}

	toggle(id: string): void {
		if (this.selected.has(id)) this.selected.delete(id);
		else this.selected.add(id);
	}

	categoryState(group: CategoryGroup): CategoryState {
		const held = group.entries.filter((entry) => this.selected.has(entry.id)).length;
		if (held === 0) return 'none';
		return held === group.entries.length ? 'all' : 'some';
	}

	/** Selects the whole category unless it already is wholly selected, in which case clears it. */
	toggleCategory(group: CategoryGroup): void {
		const clear = this.categoryState(group) === 'all';
		for (const entry of group.entries) {
			if (clear) this.selected.delete(entry.id);
			else this.selected.add(entry.id);
		}
	}

	/** Fills name, description and icon and grants the preset's keys that the catalogue offers. */
	applyPreset(preset: TemplatePreset): void {
		this.name = preset.name;
		this.description = preset.description;
		this.icon = preset.icon;
		const wanted = new Set(preset.permissions);
		this.selected.clear();
		for (const entry of this.catalogue) {
			if (wanted.has(entry.name)) this.selected.add(entry.id);
		}
	}

	async save(): Promise<ActionResult> {
		const name = this.name.trim();
		if (name === '') return { ok: false, message: 'Template name is required' };
		this.saving = true;
		try {
			const content = {
				name,
				description: this.description.trim(),
				icon: this.icon,
				permissionIds: [...this.selected]
			};
			const template = this.#options.template;
			if (template) return await this.#service.updateTemplate(template.id, content);
			const created = await this.#service.createTemplate(
				this.scope,
				{ organisationId: this.#options.organisationId, projectId: this.#options.projectId },
				content
			);
			return { ok: created.ok, message: created.message };
		} finally {
			this.saving = false;
		}
	}
}
