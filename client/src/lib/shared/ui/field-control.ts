/**
 * What a Field tells the control inside it: the id its label points at, the ids of the hint and
 * error that describe it, and whether it holds an invalid value. The kit's controls read it, so a
 * field's messages are announced with the control without each page wiring the attributes.
 */
import { getContext, setContext } from 'svelte';

export interface FieldControl {
	readonly id: string;
	readonly describedBy: string | undefined;
	readonly invalid: boolean;
	readonly required: boolean;
}

const FIELD_KEY = Symbol('field-control');

export function provideFieldControl(control: FieldControl): void {
	setContext(FIELD_KEY, control);
}

export function fieldControl(): FieldControl | undefined {
	return getContext<FieldControl | undefined>(FIELD_KEY);
}

/** The ids that describe a control: its error while it has one, else its hint. */
export function describedByIds(id: string, hasHint: boolean, hasError: boolean): string | undefined {
	if (hasError) return `${id}-error`;
	if (hasHint) return `${id}-hint`;
	return undefined;
}
