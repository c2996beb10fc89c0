import { describe, expect, it } from 'vitest';
import { buildMarkup, type DrawContext, type Gesture } from './drawing';
import { initialToolSettings } from './markup-defaults';
import type { Markup, ToolId } from './markup-types';
import { filterMarkups, listCounts, NO_FILTERS } from './annotation-filters';

const PAGE = { width: 2384, height: 1684 };
let n = 0;
const ctx = (over: Partial<DrawContext> = {}): DrawContext => ({
	documentId: 'doc-1',
	page: 2,
	pageSize: PAGE,
	calibration: { scale: 0.025, unit: 'm' },
	settings: initialToolSettings(),
	layer: null,
	existing: [],
	newId: () => `draft_${++n}`,
	...over
});
const p = (x: number, y: number) => ({ x, y });

describe('what each tool makes', () => {
	it.each<{ tool: ToolId; gesture: Gesture; kind: string | null; color?: string }>([
		{ tool: 'rectangle', gesture: { kind: 'box', a: p(0.1, 0.1), b: p(0.3, 0.2) }, kind: 'rectangle', color: '#4ECDC4' },
		{ tool: 'rectangle', gesture: { kind: 'box', a: p(0.1, 0.1), b: p(0.105, 0.105) }, kind: null },
		{ tool: 'cloud', gesture: { kind: 'box', a: p(0.1, 0.1), b: p(0.3, 0.2) }, kind: 'cloud' },
		{ tool: 'arrow', gesture: { kind: 'line', a: p(0.1, 0.1), b: p(0.3, 0.2) }, kind: 'arrow', color: '#96CEB4' },
		{ tool: 'line', gesture: { kind: 'line', a: p(0.1, 0.1), b: p(0.102, 0.1) }, kind: null },
		{ tool: 'polygon', gesture: { kind: 'outline', points: [p(0.1, 0.1), p(0.2, 0.1)] }, kind: null },
		{ tool: 'polyline', gesture: { kind: 'outline', points: [p(0.1, 0.1), p(0.2, 0.1)] }, kind: 'polyline' },
		{ tool: 'pen', gesture: { kind: 'stroke', points: [p(0.1, 0.1), p(0.2, 0.1)] }, kind: 'ink', color: '#333333' },
		{ tool: 'highlighter', gesture: { kind: 'stroke', points: [p(0.1, 0.1), p(0.2, 0.1)] }, kind: 'highlight', color: '#FFFF00' },
		{ tool: 'note', gesture: { kind: 'click', at: p(0.5, 0.5) }, kind: 'note', color: '#DDA0DD' },
		{ tool: 'rectangle', gesture: { kind: 'click', at: p(0.5, 0.5) }, kind: null },
		{ tool: 'pin', gesture: { kind: 'click', at: p(0.5, 0.5) }, kind: null }
	])('$tool with a $gesture.kind → $kind', ({ tool, gesture, kind, color }) => {
		const m = buildMarkup(tool, gesture, ctx());
		expect(m?.annotationType ?? null).toBe(kind);
		if (m && color) expect(m.color).toBe(color);
		if (m) expect(m.id.startsWith('draft_') && m.pageNumber === 2).toBe(true);
	});

	it('a stamp is centred, rotated and in its colour at 85 %', () => {
		const m = buildMarkup('stamp', { kind: 'click', at: p(0.5, 0.5) }, ctx(), { stamp: { id: 's1', name: 'APPROVED', color: '#4CAF50' } });
		expect(m).toMatchObject({ annotationType: 'stamp', color: '#4CAF50', opacity: 85, annotationData: { stampText: 'APPROVED', rotation: -15, width: 0.18, height: 0.06 } });
	});

	it('a new count follows the highest on the page', () => {
		const existing = [3, 1].map((c) => ({ annotationType: 'count', pageNumber: 2, annotationData: { countNumber: c } }) as Markup);
		expect(buildMarkup('count', { kind: 'click', at: p(0.5, 0.5) }, ctx({ existing }))?.annotationData.countNumber).toBe(4);
	});

	it('measurements carry their value; volume needs a positive depth', () => {
		const rect = [p(0.1, 0.1), p(0.175, 0.1), p(0.175, 0.1 + 0.1 / (PAGE.height / PAGE.width)), p(0.1, 0.1 + 0.1 / (PAGE.height / PAGE.width))];
		expect(buildMarkup('area', { kind: 'outline', points: rect }, ctx())?.annotationData.measurementValue).toBeCloseTo(12);
		expect(buildMarkup('volume', { kind: 'outline', points: rect }, ctx(), { depth: 0 })).toBeNull();
		expect(buildMarkup('volume', { kind: 'outline', points: rect }, ctx(), { depth: 2 })?.annotationData).toMatchObject({ volumeDepth: 2 });
	});

	it('a calibration line is kept in its colour with its label', () => {
		const m = buildMarkup('calibrate', { kind: 'line', a: p(0.1, 0.9), b: p(0.35, 0.9) }, ctx(), { calibrationLength: 10 });
		expect(m).toMatchObject({ color: '#FF6600', content: '10 m (cal.)', annotationData: { calibrationScale: 0.025, calibrationLength: 10 } });
	});

	it('markups drawn into a layer carry it', () => {
		const m = buildMarkup('circle', { kind: 'box', a: p(0.1, 0.1), b: p(0.3, 0.2) }, ctx({ layer: { id: 'l1', name: 'Electrical' } }));
		expect(m?.annotationData).toMatchObject({ layerId: 'l1', layerName: 'Electrical' });
	});
});

describe('the annotation list filters', () => {
	const mk = (id: string, over: Partial<Markup>): Markup =>
		({ id, documentId: 'd', annotationType: 'rectangle', pageNumber: 1, annotationData: {}, content: '', color: '#000000', opacity: 100, status: 'active', ...over }) as Markup;
	const list = [
		mk('a', { content: 'Check beam', createdByUser: { id: 'u1', firstName: 'Ana', organisation: { name: 'Build Co' } } }),
		mk('b', { status: 'resolved', pageNumber: 2, annotationType: 'cloud', createdByUser: { id: 'u2', firstName: 'Bo', organisation: 'Design Ltd' } }),
		mk('c', { annotationType: 'cloud', content: 'beam clash', createdByUser: { id: 'u2', firstName: 'Bo' } })
	];
	it.each([
		{ f: {}, want: ['a', 'b', 'c'] },
		{ f: { search: 'BEAM' }, want: ['a', 'c'] },
		{ f: { search: 'bo' }, want: ['b', 'c'] },
		{ f: { status: 'open' as const }, want: ['a', 'c'] },
		{ f: { status: 'resolved' as const }, want: ['b'] },
		{ f: { type: 'cloud', page: 1 }, want: ['c'] },
		{ f: { creator: 'u2' }, want: ['b', 'c'] },
		{ f: { organisation: 'Design Ltd' }, want: ['b'] }
	])('$f', ({ f, want }) => {
		expect(filterMarkups(list, { ...NO_FILTERS, ...f }).map((m) => m.id)).toEqual(want);
	});
	it('counts open and total', () => expect(listCounts(list)).toBe('(2 open / 3 total)'));
});

import { shortcutFor } from './tools';
describe('shortcuts', () => {
	it.each([
		{ key: 'r', ctrl: false, shift: false, want: { kind: 'tool', tool: 'rectangle' } },
		{ key: 'D', ctrl: false, shift: false, want: { kind: 'tool', tool: 'cloud' } },
		{ key: 'b', ctrl: false, shift: false, want: { kind: 'tool', tool: 'calibrate' } },
		{ key: 'z', ctrl: true, shift: false, want: { kind: 'undo' } },
		{ key: 'y', ctrl: true, shift: false, want: { kind: 'redo' } },
		{ key: 'r', ctrl: true, shift: false, want: null },
		{ key: 'Delete', ctrl: false, shift: false, want: { kind: 'delete' } },
		{ key: 'x', ctrl: false, shift: false, want: null }
	])('$key ctrl=$ctrl', ({ key, ctrl, shift, want }) => {
		expect(shortcutFor(key, ctrl, shift)).toEqual(want);
	});
});
