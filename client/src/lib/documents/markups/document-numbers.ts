/**
 * Document numbers in a page's text and in text markups: a word boundary, one to three capital
 * letters, an optional "-" or ".", two to four digits, optionally "." and one or two digits, a
 * word boundary. Numbers are looked up in batches; every answer, "not found" included, is kept
 * for the viewer's life so a page is never asked about twice.
 */

export const NUMBER_PATTERN = /\b[A-Z]{1,3}[-.]?\d{2,4}(?:\.\d{1,2})?\b/g;

export function findNumbers(text: string): string[] {
	return text.match(NUMBER_PATTERN) ?? [];
}

export interface TextBox {
	text: string;
	x: number;
	y: number;
	width: number;
	height: number;
}

export interface NumberHit {
	number: string;
	x: number;
	y: number;
	width: number;
	height: number;
}

/**
 * Every number in the text items with the part of its item it covers (the item's width shared
 * out evenly by character, which is what a text item tells us).
 */
export function scanTextItems(items: readonly TextBox[]): NumberHit[] {
	const hits: NumberHit[] = [];
	const pattern = new RegExp(NUMBER_PATTERN.source, 'g');
	for (const item of items) {
		const text = item.text;
		// Cheap refusal: no digit, no number.
		if (text.length < 3 || !/\d/.test(text)) continue;
		pattern.lastIndex = 0;
		let match: RegExpExecArray | null;
		while ((match = pattern.exec(text)) !== null) {
			const per = item.width / text.length;
			hits.push({ number: match[0], x: item.x + per * match.index, y: item.y, width: per * match[0].length, height: item.height });
		}
	}
	return hits;
}

/** Finds numbers; answers number → document id for those found, or null when the lookup failed. */
export type NumberFinder = (numbers: string[]) => Promise<Record<string, string> | null>;

export class DocumentNumberCache {
	readonly #find: NumberFinder;
	readonly #known = new Map<string, string | null>();
	readonly #asking = new Map<string, Promise<void>>();

	constructor(find: NumberFinder) {
		this.#find = find;
	}

	/** The document id of a number, null when known not to exist, undefined when not yet asked. */
	known(number: string): string | null | undefined {
		return this.#known.get(number);
	}

	/** Looks up the numbers not yet known in one request and answers every asked number's id. */
	async resolve(numbers: Iterable<string>): Promise<Map<string, string | null>> {
		const wanted = [...new Set(numbers)];
		const unknown = wanted.filter((n) => !this.#known.has(n) && !this.#asking.has(n));
		if (unknown.length > 0) {
			const asked = this.#find(unknown).then((found) => {
				// A failed lookup is not "not found": those numbers are asked again next time.
				if (found) for (const n of unknown) this.#known.set(n, typeof found[n] === 'string' ? found[n] : null);
				for (const n of unknown) this.#asking.delete(n);
			});
			for (const n of unknown) this.#asking.set(n, asked);
		}
		await Promise.all(wanted.map((n) => this.#asking.get(n)).filter((p): p is Promise<void> => p !== undefined));
		const answer = new Map<string, string | null>();
		for (const n of wanted) if (this.#known.has(n)) answer.set(n, this.#known.get(n) ?? null);
		return answer;
	}
}

/** A number found in the page text that leads to a document; the box in page fractions. */
export interface NumberLink {
	number: string;
	documentId: string;
	x: number;
	y: number;
	width: number;
	height: number;
}
