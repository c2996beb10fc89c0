/**
 * What each tool makes of a finished gesture: the new markup (a draft) or nothing when the
 * gesture is too small. Gestures are in page fractions.
 */
import { boxFromCorners, boxTooSmall, lineTooShort, stampBox, type PageSize } from './geometry';
import { DEFAULT_FONT, DEFAULT_FONT_SIZE, KIND_COLOURS, STAMP_OPACITY, STAMP_ROTATION, type SettingsTool, type ToolSettings } from './markup-defaults';
import type { Markup, MarkupData, MarkupKind, Point, ToolId } from './markup-types';
import { areaValue, calibrationLabel, linearValue, nextCountNumber, perimeterValue, type Calibration } from './measurement';

export type Gesture =
	| { kind: 'box'; a: Point; b: Point }
	| { kind: 'line'; a: Point; b: Point }
	| { kind: 'outline'; points: Point[] }
	| { kind: 'stroke'; points: Point[] }
	| { kind: 'click'; at: Point };

/** How each drawing tool is drawn. */
export const TOOL_GESTURE: Partial<Record<ToolId, Gesture['kind']>> = {
	rectangle: 'box',
	circle: 'box',
	cloud: 'box',
	text: 'box',
	polygon: 'outline',
	polyline: 'outline',
	area: 'outline',
	perimeter: 'outline',
	volume: 'outline',
	arrow: 'line',
	line: 'line',
	calibrate: 'line',
	linear: 'line',
	pen: 'stroke',
	highlighter: 'stroke',
	note: 'click',
	pin: 'click',
	stamp: 'click',
	count: 'click'
};

export interface DrawContext {
	documentId: string;
	page: number;
	pageSize: PageSize;
	calibration: Calibration;
	settings: Record<SettingsTool, ToolSettings>;
	layer: { id: string; name: string } | null;
	/** Markups already on the document (for count numbers). */
	existing: readonly Markup[];
	newId: () => string;
}

/** What a dialog adds to some tools' markups. */
export interface DrawExtras {
	content?: string;
	fontFamily?: string;
	fontSize?: number;
	stamp?: { id: string; name: string; color: string };
	pin?: { type: string; id: string; label: string };
	calibrationLength?: number;
	depth?: number;
}

const SETTINGS_OF: Partial<Record<ToolId, SettingsTool>> = {
	rectangle: 'rectangle',
	circle: 'circle',
	cloud: 'rectangle',
	polygon: 'rectangle',
	polyline: 'rectangle',
	text: 'text',
	arrow: 'arrow',
	line: 'arrow',
	pen: 'pen'
};

const KIND_OF: Record<string, MarkupKind> = {
	rectangle: 'rectangle',
	circle: 'circle',
	cloud: 'cloud',
	text: 'text',
	polygon: 'polygon',
	polyline: 'polyline',
	arrow: 'arrow',
	line: 'line',
	pen: 'ink',
	highlighter: 'highlight',
	note: 'note',
	pin: 'pin',
	stamp: 'stamp',
	count: 'count',
	calibrate: 'measurement',
	linear: 'measurement',
	area: 'measurement',
	perimeter: 'measurement',
	volume: 'measurement'
};

function styleOf(tool: ToolId, kind: MarkupKind, settings: Record<SettingsTool, ToolSettings>): { color: string; data: MarkupData } {
	const key = SETTINGS_OF[tool];
	if (!key) return { color: KIND_COLOURS[kind], data: { strokeColor: KIND_COLOURS[kind], strokeWeight: kind === 'highlight' ? 14 : 2 } };
	const s = settings[key];
	const data: MarkupData = { strokeColor: s.strokeColor, strokeWeight: s.strokeWeight, fillOpacity: s.fillOpacity };
	if (s.fillColor) data.fillColor = s.fillColor;
	if (tool === 'arrow') {
		data.startArrow = s.startArrow ?? 0;
		data.endArrow = s.endArrow ?? 1;
	}
	// Text markups keep their kind's colour for the words; the box takes the settings.
	const color = tool === 'text' || tool === 'line' ? KIND_COLOURS[kind] : s.strokeColor;
	return { color, data };
}

/** The new markup, or null when the gesture is too small or does not suit the tool. */
export function buildMarkup(tool: ToolId, gesture: Gesture, ctx: DrawContext, extras: DrawExtras = {}): Markup | null {
	const kind = KIND_OF[tool];
	if (!kind || TOOL_GESTURE[tool] !== gesture.kind) return null;
	const style = styleOf(tool, kind, ctx.settings);
	let color = style.color;
	let opacity = kind === 'highlight' ? 40 : 100;
	let content = extras.content ?? '';
	const data: MarkupData = { ...style.data };

	switch (gesture.kind) {
		case 'box': {
			const box = boxFromCorners(gesture.a, gesture.b);
			if (boxTooSmall(box)) return null;
			Object.assign(data, box);
			if (kind === 'text') {
				data.fontFamily = extras.fontFamily ?? DEFAULT_FONT;
				data.fontSize = extras.fontSize ?? DEFAULT_FONT_SIZE;
			}
			break;
		}
		case 'line': {
			if (lineTooShort(gesture.a, gesture.b, ctx.pageSize)) return null;
			data.points = [gesture.a, gesture.b];
			if (tool === 'calibrate') {
				const length = extras.calibrationLength ?? 0;
				if (!(length > 0) || !(ctx.calibration.scale > 0)) return null;
				color = KIND_COLOURS.calibration;
				Object.assign(data, {
					strokeColor: color,
					measurementType: 'distance',
					measurementUnit: ctx.calibration.unit,
					calibrationScale: ctx.calibration.scale,
					calibrationLength: length
				});
				content = calibrationLabel(length, ctx.calibration.unit);
			} else if (tool === 'linear') {
				Object.assign(data, { measurementType: 'distance', measurementValue: linearValue(data.points, ctx.pageSize, ctx.calibration), measurementUnit: ctx.calibration.unit });
			}
			break;
		}
		case 'outline': {
			const min = tool === 'polyline' ? 2 : 3;
			if (gesture.points.length < min) return null;
			data.points = gesture.points;
			const unit = ctx.calibration.unit;
			if (tool === 'area') Object.assign(data, { measurementType: 'area', measurementValue: areaValue(data.points, ctx.pageSize, ctx.calibration), measurementUnit: unit });
			if (tool === 'perimeter') Object.assign(data, { measurementType: 'perimeter', measurementValue: perimeterValue(data.points, ctx.pageSize, ctx.calibration), measurementUnit: unit });
			if (tool === 'volume') {
				const depth = extras.depth ?? 0;
				if (!(depth > 0)) return null;
				const area = areaValue(data.points, ctx.pageSize, ctx.calibration);
				Object.assign(data, { measurementType: 'volume', measurementValue: area * depth, measurementUnit: unit, volumeDepth: depth, volumeArea: area });
			}
			break;
		}
		case 'stroke': {
			if (gesture.points.length < 2) return null;
			data.points = gesture.points;
			break;
		}
		case 'click': {
			const at = gesture.at;
			if (kind === 'stamp') {
				const stamp = extras.stamp;
				if (!stamp) return null;
				Object.assign(data, stampBox(at), { stampType: 'custom', stampText: stamp.name, stampConfigId: stamp.id, rotation: STAMP_ROTATION, strokeColor: stamp.color });
				color = stamp.color;
				opacity = STAMP_OPACITY;
			} else if (kind === 'pin') {
				if (!extras.pin) return null;
				Object.assign(data, { x: at.x, y: at.y, pinReferenceType: extras.pin.type, pinReferenceId: extras.pin.id, pinReferenceLabel: extras.pin.label });
				content = content || extras.pin.label;
			} else if (kind === 'count') {
				Object.assign(data, { x: at.x, y: at.y, countNumber: nextCountNumber(ctx.existing, ctx.page) });
			} else {
				Object.assign(data, { x: at.x, y: at.y });
			}
			break;
		}
	}
	if (ctx.layer) {
		data.layerId = ctx.layer.id;
		data.layerName = ctx.layer.name;
	}
	return {
		id: ctx.newId(),
		documentId: ctx.documentId,
		annotationType: kind,
		pageNumber: ctx.page,
		annotationData: data,
		content,
		color,
		opacity,
		status: 'active'
	};
}
