/**
 * The multi-document view page's state as it is kept in the address: `ids` (the open tabs, joined
 * by commas), `activeTab`, and for split view `viewMode=split` with `splitLeft` and `splitRight`.
 */

export const MAX_TABS = 20;

export interface ViewState {
	ids: string[];
	activeTab: string | null;
	split: { left: string; right: string } | null;
}

const ID = /^[A-Za-z0-9_-]{1,64}$/;

/** The state an address describes; unknown or repeated ids are dropped, references to closed tabs fixed. */
export function readViewState(params: URLSearchParams): ViewState {
	const ids: string[] = [];
	for (const raw of (params.get('ids') ?? '').split(',')) {
		const id = raw.trim();
		if (ID.test(id) && !ids.includes(id) && ids.length < MAX_TABS) ids.push(id);
	}
	const wanted = params.get('activeTab');
	const activeTab = wanted && ids.includes(wanted) ? wanted : (ids[0] ?? null);
	let split: ViewState['split'] = null;
	if (params.get('viewMode') === 'split' && ids.length > 0) {
		const left = params.get('splitLeft');
		const right = params.get('splitRight');
		split = {
			left: left && ids.includes(left) ? left : activeTab!,
			right: right && ids.includes(right) ? right : (ids.find((id) => id !== activeTab) ?? activeTab!)
		};
	}
	return { ids, activeTab, split };
}

/** The address keys of a state, as a query string starting with "?". */
export function viewQuery(state: ViewState): string {
	const params = new URLSearchParams();
	params.set('ids', state.ids.join(','));
	if (state.activeTab) params.set('activeTab', state.activeTab);
	if (state.split) {
		params.set('viewMode', 'split');
		params.set('splitLeft', state.split.left);
		params.set('splitRight', state.split.right);
	}
	return `?${params.toString().replace(/%2C/g, ',')}`;
}

/** Opens a document: its tab is activated, or a new tab added after the others. */
export function openTab(state: ViewState, id: string): ViewState {
	if (state.ids.includes(id)) return { ...state, activeTab: id };
	if (state.ids.length >= MAX_TABS) return state;
	return { ...state, ids: [...state.ids, id], activeTab: id };
}

/** Closes a tab; the tab after it (else before it) becomes active, and split view ends when it showed it. */
export function closeTab(state: ViewState, id: string): ViewState {
	const index = state.ids.indexOf(id);
	if (index < 0) return state;
	const ids = state.ids.filter((other) => other !== id);
	const activeTab = state.activeTab === id ? (ids[index] ?? ids[index - 1] ?? null) : state.activeTab;
	const split = state.split && state.split.left !== id && state.split.right !== id ? state.split : null;
	return { ids, activeTab, split };
}

/** Puts another revision in place of a document everywhere it is shown. */
export function replaceDocument(state: ViewState, from: string, to: string): ViewState {
	if (from === to) return state;
	const swap = (id: string) => (id === from ? to : id);
	const ids = state.ids.includes(to) ? state.ids.filter((id) => id !== from) : state.ids.map(swap);
	return {
		ids,
		activeTab: state.activeTab ? swap(state.activeTab) : null,
		split: state.split ? { left: swap(state.split.left), right: swap(state.split.right) } : null
	};
}

/** The neighbouring tab in the list (wrapping round), for "Previous/Next document in list". */
export function neighbourTab(state: ViewState, step: 1 | -1): string | null {
	if (state.ids.length === 0 || !state.activeTab) return null;
	const index = state.ids.indexOf(state.activeTab);
	return state.ids[(index + step + state.ids.length) % state.ids.length] ?? null;
}

/** "{number or No Number} - {title, file name or Untitled}". */
export function tabLabel(document: { documentNumber?: string | null; title?: string | null; fileName?: string | null }): string {
	const number = document.documentNumber?.trim() || 'No Number';
	const name = document.title?.trim() || document.fileName?.trim() || 'Untitled';
	return `${number} - ${name}`;
}
