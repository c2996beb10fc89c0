/**
 * Where each page of the window's history was scrolled to. A new page starts at the top; going
 * back or forward returns to where that page was left. Pages scroll inside the shell's main area,
 * not the document, so the router's own restoration does not reach them.
 */

/** Entries kept; older history entries start at the top again. */
export const SCROLL_MEMORY_LIMIT = 100;

export class ScrollMemory {
	#positions = new Map<number, number>();

	save(historyIndex: number | null, top: number): void {
		if (historyIndex === null) return;
		this.#positions.delete(historyIndex);
		this.#positions.set(historyIndex, top);
		if (this.#positions.size > SCROLL_MEMORY_LIMIT) {
			const oldest = this.#positions.keys().next().value;
			if (oldest !== undefined) this.#positions.delete(oldest);
		}
	}

	/** The position to show after a navigation of `type` to the entry at `historyIndex`. */
	positionAfter(type: string, historyIndex: number | null): number {
		if (type !== 'popstate' || historyIndex === null) return 0;
		return this.#positions.get(historyIndex) ?? 0;
	}
}

/** The router's index of the current history entry, if it has one. */
export function historyIndexOf(state: unknown): number | null {
	if (typeof state !== 'object' || state === null) return null;
	const index = (state as Record<string, unknown>)['sveltekit:history'];
	return typeof index === 'number' ? index : null;
}
