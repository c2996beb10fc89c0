/**
 * The saved views of one register: listing them for the register's place, and saving, updating,
 * renaming and deleting them, each with its toast. A failure shows the service's text (or the
 * operation's fixed one) and leaves the list as it was.
 */
import type { ServiceResult } from '$lib/core/service';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import {
	createView,
	deleteView,
	listViews,
	renameView,
	updateViewConfig,
	viewConfig,
	type SavedView,
	type ViewPlace,
	type ViewScope,
	type ViewState
} from '../engine';

/** What the views menu needs from the register. */
export interface ViewsRegister {
	readonly viewState: ViewState;
	readonly activeView: SavedView | null;
	applyView(view: SavedView): void;
	setActiveView(view: SavedView | null): void;
	clearView(): void;
}

export interface ViewCalls {
	list(place: ViewPlace): Promise<SavedView[]>;
	create(place: ViewPlace, view: { name: string; scope: ViewScope; config: SavedView['config'] }): Promise<ServiceResult<SavedView>>;
	update(id: string, config: SavedView['config']): Promise<ServiceResult<SavedView>>;
	rename(id: string, name: string): Promise<ServiceResult<SavedView>>;
	remove(id: string): Promise<ServiceResult<true>>;
}

const serviceCalls: ViewCalls = {
	list: (place) => listViews(place),
	create: createView,
	update: updateViewConfig,
	rename: renameView,
	remove: deleteView
};

export class ViewsMenuState {
	views = $state.raw<SavedView[]>([]);
	busy = $state(false);
	#listing = 0;

	constructor(
		private readonly register: ViewsRegister,
		private readonly place: () => ViewPlace,
		private readonly calls: ViewCalls = serviceCalls,
		private readonly notifier: Notifier = toastNotifier
	) {}

	/** Lists the views; only the answer to the latest listing counts. */
	async load(): Promise<void> {
		const ticket = ++this.#listing;
		const views = await this.calls.list(this.place());
		if (ticket === this.#listing) this.views = views;
	}

	apply(view: SavedView): void {
		this.register.applyView(view);
	}

	/** Saves the register's current configuration as a new view and makes it the active one. */
	async save(name: string, scope: ViewScope): Promise<boolean> {
		if (name.trim() === '') return false;
		return this.#run(
			() => this.calls.create(this.place(), { name, scope, config: viewConfig(this.register.viewState) }),
			(view) => {
				this.views = [...this.views, view];
				this.register.setActiveView(view);
				return 'View saved';
			}
		);
	}

	/** Stores the current configuration into the active view. */
	async update(view: SavedView): Promise<boolean> {
		return this.#run(
			() => this.calls.update(view.id, viewConfig(this.register.viewState)),
			(updated) => {
				this.#replace(updated);
				if (this.register.activeView?.id === updated.id) this.register.setActiveView(updated);
				return 'View updated';
			}
		);
	}

	async rename(view: SavedView, name: string): Promise<boolean> {
		if (name.trim() === '') return false;
		return this.#run(
			() => this.calls.rename(view.id, name),
			(renamed) => {
				this.#replace(renamed);
				if (this.register.activeView?.id === renamed.id) this.register.setActiveView(renamed);
				return 'View renamed';
			}
		);
	}

	async remove(view: SavedView): Promise<boolean> {
		return this.#run(
			() => this.calls.remove(view.id),
			() => {
				this.views = this.views.filter((each) => each.id !== view.id);
				if (this.register.activeView?.id === view.id) this.register.setActiveView(null);
				return 'View deleted';
			}
		);
	}

	#replace(view: SavedView): void {
		this.views = this.views.map((each) => (each.id === view.id ? view : each));
	}

	async #run<T>(request: () => Promise<ServiceResult<T>>, done: (value: T) => string): Promise<boolean> {
		this.busy = true;
		try {
			const result = await request();
			if (!result.ok) {
				this.notifier.error(result.error);
				return false;
			}
			this.notifier.success(done(result.value));
			return true;
		} finally {
			this.busy = false;
		}
	}
}
