/** The toolbar's tools, their groups and keyboard shortcuts. */
import type { ToolId } from './markup-types';

export interface ToolEntry {
	id: ToolId;
	label: string;
	group: 'Select' | 'Shapes' | 'Lines' | 'Draw' | 'Annotate' | 'Measure';
	/** The key that chooses the tool (no modifier). */
	key?: string;
}

export const TOOLS: readonly ToolEntry[] = [
	{ id: 'select', label: 'Select', group: 'Select', key: 'v' },
	{ id: 'selectBox', label: 'Selection box', group: 'Select', key: 's' },
	{ id: 'pan', label: 'Pan', group: 'Select' },
	{ id: 'rectangle', label: 'Rectangle', group: 'Shapes', key: 'r' },
	{ id: 'circle', label: 'Circle', group: 'Shapes', key: 'c' },
	{ id: 'cloud', label: 'Cloud', group: 'Shapes', key: 'd' },
	{ id: 'polygon', label: 'Polygon', group: 'Shapes', key: 'g' },
	{ id: 'arrow', label: 'Arrow', group: 'Lines', key: 'a' },
	{ id: 'line', label: 'Line', group: 'Lines', key: 'l' },
	{ id: 'polyline', label: 'Polyline', group: 'Lines', key: 'k' },
	{ id: 'pen', label: 'Pen', group: 'Draw', key: 'p' },
	{ id: 'highlighter', label: 'Highlighter', group: 'Draw', key: 'h' },
	{ id: 'text', label: 'Text', group: 'Annotate', key: 't' },
	{ id: 'note', label: 'Note', group: 'Annotate', key: 'n' },
	{ id: 'pin', label: 'Pins', group: 'Annotate' },
	{ id: 'stamp', label: 'Stamps', group: 'Annotate' },
	{ id: 'calibrate', label: 'Calibrate', group: 'Measure', key: 'b' },
	{ id: 'linear', label: 'Linear', group: 'Measure', key: 'm' },
	{ id: 'area', label: 'Area', group: 'Measure' },
	{ id: 'perimeter', label: 'Perimeter', group: 'Measure' },
	{ id: 'volume', label: 'Volume', group: 'Measure' },
	{ id: 'count', label: 'Count', group: 'Measure' }
];

export type ShortcutAction = { kind: 'tool'; tool: ToolId } | { kind: 'undo' } | { kind: 'redo' } | { kind: 'delete' } | { kind: 'escape' } | { kind: 'enter' } | { kind: 'backspace' };

/** What a key press does in the workspace, or null for keys it leaves alone. */
export function shortcutFor(key: string, ctrl: boolean, shift: boolean): ShortcutAction | null {
	const k = key.toLowerCase();
	if (ctrl) {
		if (k === 'z' && !shift) return { kind: 'undo' };
		if (k === 'y' || (k === 'z' && shift)) return { kind: 'redo' };
		return null;
	}
	if (key === 'Escape') return { kind: 'escape' };
	if (key === 'Enter') return { kind: 'enter' };
	if (key === 'Delete') return { kind: 'delete' };
	if (key === 'Backspace') return { kind: 'backspace' };
	if (shift) return null;
	const tool = TOOLS.find((t) => t.key === k);
	return tool ? { kind: 'tool', tool: tool.id } : null;
}
