/**
 * A tool's settings page at one level: one section per list, all filled from the tool's data
 * answer and fetched again together when a section needs the service's view back.
 */
import { call, serviceAnswer } from '$lib/core/service';
import { randomId } from '$lib/shared/storage/ids';
import type { Notifier } from '$lib/shared/state/notifier';
import { TemplateListSection } from './template-list.svelte';
import type { ListKind, ListKey, ListScope } from './template-lists';

export interface ToolSettingsOptions {
	notify?: Notifier;
	makeId?: () => string;
}

export class ToolSettingsFlow {
	readonly scope: ListScope;
	readonly sections: TemplateListSection[];
	reloading = $state(false);
	readonly #dataPath: string;

	constructor(
		kinds: readonly ListKind[],
		scope: ListScope,
		dataPath: string,
		data: Record<string, unknown>,
		options: ToolSettingsOptions = {}
	) {
		this.scope = scope;
		this.#dataPath = dataPath;
		const sectionOptions = { notify: options.notify, makeId: options.makeId ?? (() => randomId()), reload: () => this.reload() };
		this.sections = kinds.map((kind) => new TemplateListSection(kind, scope, sectionOptions));
		this.apply(data);
	}

	section(key: ListKey): TemplateListSection | undefined {
		return this.sections.find((section) => section.kind.key === key);
	}

	apply(data: Record<string, unknown>): void {
		for (const section of this.sections) section.apply(data);
	}

	/** Fetches the lists again; a failed fetch leaves what is shown. */
	async reload(): Promise<void> {
		this.reloading = true;
		try {
			const result = await call(this.#dataPath, serviceAnswer, { failure: 'Failed to load settings' });
			if (result.ok) this.apply(result.value);
		} finally {
			this.reloading = false;
		}
	}
}
