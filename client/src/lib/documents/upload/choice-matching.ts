/**
 * Choosing a type, discipline or status from the values read out of a PDF. Matching is by
 * containment either way, ignoring case; an empty value (or an empty choice name) matches nothing,
 * since "" is contained in every name.
 */

export interface Choice {
	id: string;
	name: string;
}

function contains(a: string, b: string): boolean {
	return a.includes(b) || b.includes(a);
}

/** The first choice whose name contains the value or is contained in it; null when none or no value. */
export function matchChoice<T extends Choice>(choices: readonly T[], value: string): T | null {
	const wanted = value.trim().toLowerCase();
	if (wanted === '') return null;
	return (
		choices.find((choice) => {
			const name = choice.name.trim().toLowerCase();
			return name !== '' && contains(name, wanted);
		}) ?? null
	);
}

/** Statuses a freshly uploaded document should start in, checked before the extracted status. */
export const WORKING_STATUS_WORDS = [
	'draft',
	'for review',
	'preliminary',
	'issued for review',
	'for approval',
	'work in progress',
	'wip'
] as const;

/** A working status if the list has one, else the extracted status's match, else the first status. */
export function matchStatus<T extends Choice>(statuses: readonly T[], extracted: string): T | null {
	const working = statuses.find((status) => {
		const name = status.name.toLowerCase();
		return WORKING_STATUS_WORDS.some((word) => name.includes(word));
	});
	return working ?? matchChoice(statuses, extracted) ?? statuses[0] ?? null;
}
