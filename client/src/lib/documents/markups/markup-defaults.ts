/** Colours, tool settings and fonts the markup tools start with. */
import type { MarkupKind } from './markup-types';

export const KIND_COLOURS: Record<MarkupKind | 'calibration', string> = {
	highlight: '#FFFF00',
	text: '#FF6B6B',
	rectangle: '#4ECDC4',
	circle: '#45B7D1',
	arrow: '#96CEB4',
	line: '#FFEAA7',
	note: '#DDA0DD',
	cloud: '#98D8C8',
	polygon: '#E8A87C',
	polyline: '#D4A574',
	ink: '#F7DC6F',
	comment: '#FF6B6B',
	mail: '#4ECDC4',
	pin: '#FF6B6B',
	measurement: '#FF0000',
	count: '#FF0000',
	stamp: '#FF0000',
	calibration: '#FF6600'
};

export interface ToolSettings {
	strokeColor: string;
	strokeWeight: number;
	fillColor?: string;
	/** 0 to 1. */
	fillOpacity: number;
	startArrow?: 0 | 1;
	endArrow?: 0 | 1;
}

export type SettingsTool = 'rectangle' | 'circle' | 'text' | 'arrow' | 'pen';

export const INITIAL_TOOL_SETTINGS: Record<SettingsTool, ToolSettings> = {
	rectangle: { strokeColor: '#4ECDC4', strokeWeight: 2, fillOpacity: 0 },
	circle: { strokeColor: '#45B7D1', strokeWeight: 2, fillOpacity: 0 },
	text: { strokeColor: '#cccccc', strokeWeight: 1, fillColor: '#ffffff', fillOpacity: 0.9 },
	arrow: { strokeColor: '#96CEB4', strokeWeight: 2, fillOpacity: 0, startArrow: 0, endArrow: 1 },
	pen: { strokeColor: '#333333', strokeWeight: 3, fillOpacity: 0 }
};

/** Fresh copies, so editing one workspace's settings never touches another's. */
export function initialToolSettings(): Record<SettingsTool, ToolSettings> {
	return structuredClone(INITIAL_TOOL_SETTINGS);
}

export const PICKER_COLOURS = [
	'#FF0000',
	'#FF6B6B',
	'#FF9800',
	'#FFEB3B',
	'#FFFF00',
	'#4CAF50',
	'#00BCD4',
	'#2196F3',
	'#3F51B5',
	'#9C27B0',
	'#E91E63',
	'#795548',
	'#607D8B',
	'#000000',
	'#FFFFFF'
] as const;

export const FONTS = ['Arial', 'Times New Roman', 'Courier New'] as const;
export const DEFAULT_FONT = 'Arial';
export const DEFAULT_FONT_SIZE = 14;

export const OVERLAY_COLOURS = [
	{ name: 'Red', color: '#FF0000' },
	{ name: 'Blue', color: '#0000FF' },
	{ name: 'Green', color: '#00FF00' },
	{ name: 'Yellow', color: '#FFFF00' },
	{ name: 'Magenta', color: '#FF00FF' },
	{ name: 'Cyan', color: '#00FFFF' },
	{ name: 'Orange', color: '#FF8800' },
	{ name: 'Purple', color: '#8800FF' }
] as const;

/** A new overlay layer's colour: of the seven after red, the one at (overlay layers so far) mod 7. */
export function nextOverlayColour(overlayCount: number): string {
	const n = Math.max(0, Math.floor(overlayCount));
	return OVERLAY_COLOURS[1 + (n % 7)]?.color ?? '#0000FF';
}

/** "#RRGGBB" only; anything else is refused so it never reaches a style. */
export function isHexColour(value: unknown): value is string {
	return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value);
}

export const STAMP_OPACITY = 85;
export const STAMP_ROTATION = -15;

export interface StampChoice {
	id: string;
	name: string;
	color: string;
}

/** Review stamps offered until the organisation's own configuration is read. */
export const REVIEW_STAMPS: readonly StampChoice[] = [
	{ id: 'approved', name: 'APPROVED', color: '#4CAF50' },
	{ id: 'approved-as-noted', name: 'APPROVED AS NOTED', color: '#2196F3' },
	{ id: 'revise-resubmit', name: 'REVISE AND RESUBMIT', color: '#FF9800' },
	{ id: 'rejected', name: 'REJECTED', color: '#FF0000' },
	{ id: 'for-information', name: 'FOR INFORMATION', color: '#607D8B' }
];
