/**
 * Comparisons for columns whose natural order is wrong: dates compared as instants (texts of
 * different forms and zones), people by the name shown, and sizes with missing values first.
 * table-core reverses them for a descending sort.
 */
import { constructSortFn } from '@tanstack/table-core';
import { readRegisterDate } from '$lib/shared/format/dates';
import { displayText } from './filters';

function instantOf(value: unknown): number {
	const time = readRegisterDate(value)?.getTime();
	// No date and nonsense sort before every real date.
	return time === undefined || Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

function compareNumbers(a: number, b: number): number {
	if (a === b) return 0;
	return a < b ? -1 : 1;
}

export const sortByInstant = constructSortFn({
	sort: (a: unknown, b: unknown) => compareNumbers(instantOf(a), instantOf(b))
});

const names = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

export const sortByPersonName = constructSortFn({
	sort: (a: unknown, b: unknown) => names.compare(displayText(a), displayText(b))
});

function sizeOf(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : Number.NEGATIVE_INFINITY;
}

export const sortSizeMissingFirst = constructSortFn({
	sort: (a: unknown, b: unknown) => compareNumbers(sizeOf(a), sizeOf(b))
});
