/**
 * How a column's header, cell, aggregated cell or footer says what to draw: plain text, or a
 * Svelte component or snippet with its props. Column definitions stay plain data:
 *
 *     cell: ({ row }) => renderComponent(PersonCell, { name: row.original.name, ... })
 *     header: 'Name'
 *     aggregatedCell: ({ getValue }) => formatBytes(getValue())
 */
import type { Component, ComponentProps, Snippet } from 'svelte';

export interface RenderedComponent {
	readonly kind: 'component';
	// eslint-disable-next-line @typescript-eslint/no-explicit-any -- each cell has its own props
	readonly component: Component<any>;
	readonly props: Record<string, unknown>;
}

export interface RenderedSnippet {
	readonly kind: 'snippet';
	readonly snippet: Snippet<[unknown]>;
	readonly params: unknown;
}

export type Rendered = RenderedComponent | RenderedSnippet;

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- props are checked against the component
export function renderComponent<C extends Component<any>>(component: C, props: ComponentProps<C>): RenderedComponent {
	return { kind: 'component', component, props: props as Record<string, unknown> };
}

export function renderSnippet<P>(snippet: Snippet<[P]>, params: P): RenderedSnippet {
	return { kind: 'snippet', snippet: snippet as Snippet<[unknown]>, params };
}

export function isRendered(value: unknown): value is Rendered {
	if (typeof value !== 'object' || value === null) return false;
	const kind = (value as { kind?: unknown }).kind;
	return (kind === 'component' && 'component' in value) || (kind === 'snippet' && 'snippet' in value);
}

/** What a definition gives for its context: a function is called with it, anything else is used as it is. */
export function resolveContent(content: unknown, context: unknown): unknown {
	return typeof content === 'function' ? (content as (context: unknown) => unknown)(context) : content;
}

/** The shown text of a plain cell value; a missing value is shown as "—". */
export const MISSING_VALUE = '—';
