/**
 * Overlay mode: other PDFs of the project laid over a single-page drawing, each in its own
 * transparent frame tinted in its layer colour, following every zoom and scroll of the base.
 */
import { fetchFile } from '$lib/core/service';
import { PdfFrame } from '$lib/documents/viewer/pdf-frame.svelte';
import type { ViewerViewport } from '$lib/documents/viewer/viewer-protocol';
import { viewedFileAddress } from '$lib/documents/viewer/viewed-file';
import { isHexColour, nextOverlayColour } from './markup-defaults';

export const SINGLE_PAGE_ONLY = 'Overlay mode only available for single-page PDFs';

export class OverlayLayer {
	readonly documentId: string;
	readonly name: string;
	readonly frame = new PdfFrame({ overlay: true });
	color = $state('#0000FF');
	opacity = $state(100);
	visible = $state(true);
	loading = $state(true);
	error = $state<string | null>(null);

	constructor(documentId: string, name: string, color: string) {
		this.documentId = documentId;
		this.name = name;
		this.color = color;
		this.frame.tint(color);
	}

	async open(): Promise<void> {
		try {
			const bytes = await (await fetchFile(viewedFileAddress({ id: this.documentId, storageKey: null }))).arrayBuffer();
			this.frame.load(bytes);
			this.loading = false;
		} catch (error) {
			this.loading = false;
			this.error = `Failed to load overlay: ${error instanceof Error ? error.message : String(error)}`;
		}
	}

	recolour(color: string): void {
		if (!isHexColour(color)) return;
		this.color = color;
		this.frame.tint(color);
	}
}

/** Moves the entry at `from` to `to`, keeping the others in order. */
export function moved<T>(list: readonly T[], from: number, to: number): T[] {
	if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return [...list];
	const next = [...list];
	const [item] = next.splice(from, 1);
	next.splice(to, 0, item!);
	return next;
}

export class OverlayMode {
	enabled = $state(false);
	layers = $state.raw<OverlayLayer[]>([]);

	add(documentId: string, name: string): void {
		if (this.layers.some((l) => l.documentId === documentId)) return;
		const layer = new OverlayLayer(documentId, name, nextOverlayColour(this.layers.length));
		this.layers = [...this.layers, layer];
		void layer.open();
	}

	remove(layer: OverlayLayer): void {
		this.layers = this.layers.filter((l) => l !== layer);
	}

	reorder(from: number, to: number): void {
		this.layers = moved(this.layers, from, to);
	}

	exit(): void {
		this.enabled = false;
		this.layers = [];
	}

	/** Every overlay follows the base page's zoom and scroll. */
	follow(viewport: ViewerViewport | null): void {
		if (!viewport) return;
		for (const layer of this.layers) layer.frame.syncViewport(viewport);
	}
}
