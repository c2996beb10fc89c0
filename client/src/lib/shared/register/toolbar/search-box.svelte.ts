/**
 * The register's search box: an icon until it is opened, then a text box whose text filters the
 * register at once (the register writes the address 300 ms later). Escape empties and closes it;
 * losing the focus closes it 150 ms later when it is empty (so a click on its own clear button
 * still lands). It follows the search when something else changes it (a saved view, Reset).
 */
export const SEARCH_BLUR_CLOSE_MS = 150;

export class SearchBoxState {
	open = $state(false);
	text = $state('');
	#closeTimer: ReturnType<typeof setTimeout> | null = null;
	readonly #apply: (text: string) => void;

	/** `initial` is the address's search at first display; `apply` sets the register's search. */
	constructor(initial: string, apply: (text: string) => void) {
		this.#apply = apply;
		this.text = initial;
		this.open = initial !== '';
	}

	show(): void {
		this.#cancelClose();
		this.open = true;
	}

	input(text: string): void {
		this.#cancelClose();
		this.text = text;
		this.#apply(text);
	}

	clear(): void {
		this.input('');
	}

	escape(): void {
		this.#cancelClose();
		if (this.text !== '') {
			this.text = '';
			this.#apply('');
		}
		this.open = false;
	}

	blur(): void {
		this.#cancelClose();
		this.#closeTimer = setTimeout(() => {
			this.#closeTimer = null;
			if (this.text === '') this.open = false;
		}, SEARCH_BLUR_CLOSE_MS);
	}

	focus(): void {
		this.#cancelClose();
	}

	/** The register's search as it stands now; a change made elsewhere shows in the box. */
	follow(search: string): void {
		if (search === this.text) return;
		this.text = search;
		if (search !== '') this.open = true;
	}

	dispose(): void {
		this.#cancelClose();
	}

	#cancelClose(): void {
		if (this.#closeTimer) clearTimeout(this.#closeTimer);
		this.#closeTimer = null;
	}
}
