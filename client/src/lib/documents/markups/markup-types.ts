/**
 * The markup record and its drawing data. Positions are stored as fractions of the page width and
 * height (0 to 1); anything that measures converts them to page units first (see geometry.ts).
 */

export const MARKUP_KINDS = [
	'highlight',
	'text',
	'note',
	'rectangle',
	'circle',
	'cloud',
	'polygon',
	'polyline',
	'arrow',
	'line',
	'ink',
	'stamp',
	'pin',
	'measurement',
	'count',
	'comment',
	'mail'
] as const;

export type MarkupKind = (typeof MARKUP_KINDS)[number];

export function isMarkupKind(value: unknown): value is MarkupKind {
	return typeof value === 'string' && (MARKUP_KINDS as readonly string[]).includes(value);
}

export interface Point {
	x: number;
	y: number;
}

export type MeasurementType = 'distance' | 'area' | 'perimeter' | 'volume';
export type LengthUnit = 'mm' | 'cm' | 'm' | 'in' | 'ft' | 'yd';
export const LENGTH_UNITS: readonly LengthUnit[] = ['mm', 'cm', 'm', 'in', 'ft', 'yd'];

export interface MarkupData {
	x?: number;
	y?: number;
	width?: number;
	height?: number;
	points?: Point[];
	strokeColor?: string;
	strokeWeight?: number;
	fillColor?: string;
	fillOpacity?: number;
	startArrow?: 0 | 1;
	endArrow?: 0 | 1;
	fontFamily?: string;
	fontSize?: number;
	layerId?: string;
	layerName?: string;
	groupId?: string;
	stampType?: string;
	stampText?: string;
	stampConfigId?: string;
	rotation?: number;
	pinReferenceType?: string;
	pinReferenceId?: string;
	pinReferenceLabel?: string;
	countNumber?: number;
	measurementType?: MeasurementType;
	measurementValue?: number;
	measurementUnit?: string;
	volumeDepth?: number;
	volumeArea?: number;
	calibrationScale?: number;
	calibrationLength?: number;
	[key: string]: unknown;
}

export interface MarkupAuthor {
	id: string;
	firstName?: string | null;
	lastName?: string | null;
	email?: string | null;
	avatarUrl?: string | null;
	avatarStorageKey?: string | null;
	organisation?: { id?: string; name?: string | null } | string | null;
}

export interface Markup {
	id: string;
	documentId: string;
	annotationType: MarkupKind;
	pageNumber: number;
	annotationData: MarkupData;
	content: string;
	color: string;
	opacity: number;
	status: 'active' | 'resolved';
	dateCreated?: string;
	dateModified?: string;
	createdByUser?: MarkupAuthor | null;
	replyCount?: number;
	sourceRevisionDocumentId?: string | null;
	sourceRevisionLabel?: string | null;
}

export const DRAFT_PREFIX = 'draft_';

export function isDraftId(id: string): boolean {
	return id.startsWith(DRAFT_PREFIX);
}

export function draftId(random: () => string = () => crypto.randomUUID()): string {
	return `${DRAFT_PREFIX}${random()}`;
}

/** The drawing tools of the toolbar (a tool may draw a markup of another kind: pen draws ink). */
export type ToolId =
	| 'select'
	| 'selectBox'
	| 'pan'
	| 'rectangle'
	| 'circle'
	| 'cloud'
	| 'polygon'
	| 'arrow'
	| 'line'
	| 'polyline'
	| 'pen'
	| 'highlighter'
	| 'text'
	| 'note'
	| 'pin'
	| 'calibrate'
	| 'linear'
	| 'area'
	| 'perimeter'
	| 'volume'
	| 'count'
	| 'stamp';
