import { describe, expect, it } from 'vitest';
import { addWidget, cellText, moveWidget, removeWidget, widgetsOf, widgetTable, type ReportSummary } from './report-widgets';

const widget = (cardId: string, order: number, reportId = 'r1') => ({
	cardId,
	visible: true,
	order,
	reportWidget: { reportId, sectionId: 's1', visualId: null, displayMode: 'table' as const, title: cardId }
});

describe('widgetsOf', () => {
	it('reads a list or a {layout} object, drops entries without a report, and sorts by order', () => {
		const stored = [widget('b', 2), { cardId: 'team', order: 0 }, widget('a', 1), { reportWidget: { reportId: '' } }];
		expect(widgetsOf(stored).map((w) => w.cardId)).toEqual(['a', 'b']);
		expect(widgetsOf({ layout: stored }).map((w) => w.cardId)).toEqual(['a', 'b']);
		expect(widgetsOf(null)).toEqual([]);
	});
});

describe('editing widgets', () => {
	const report: ReportSummary = { id: 'r9', name: 'Open RFIs', sections: [{ id: 's9', title: 'By project' }] };

	it('appends a visible widget with a generated id and the report title', () => {
		const next = addWidget([widget('a', 0)], report, 's9', () => 'x1');
		expect(next[1]).toEqual({
			cardId: 'report-widget-x1',
			visible: true,
			order: 1,
			reportWidget: { reportId: 'r9', sectionId: 's9', visualId: null, displayMode: 'table', title: 'Open RFIs — By project' }
		});
	});

	it('renumbers after removing and moving', () => {
		const entries = [widget('a', 0), widget('b', 1), widget('c', 2)];
		expect(removeWidget(entries, 'a').map((w) => [w.cardId, w.order])).toEqual([
			['b', 0],
			['c', 1]
		]);
		expect(moveWidget(entries, 'c', -1).map((w) => [w.cardId, w.order])).toEqual([
			['a', 0],
			['c', 1],
			['b', 2]
		]);
		expect(moveWidget(entries, 'a', -1).map((w) => w.cardId)).toEqual(['a', 'b', 'c']);
	});
});

describe('widgetTable', () => {
	const run = {
		sections: {
			s1: { rows: [{ number: 'RFI-001', status: 'open', cost: 10 }, { number: 'RFI-002', status: 'closed', cost: 5 }], totalCount: 12 }
		}
	};

	it('uses the visible columns of the definition', () => {
		const report: ReportSummary = {
			id: 'r1',
			name: 'RFIs',
			sections: [{ id: 's1', columns: [{ key: 'number', label: 'Number' }, { key: 'cost', label: 'Cost', visible: false }, { key: 'status', label: '' }] }]
		};
		expect(widgetTable(run, report, 's1', 1)).toEqual({
			columns: [
				{ key: 'number', label: 'Number' },
				{ key: 'status', label: 'status' }
			],
			rows: [{ number: 'RFI-001', status: 'open', cost: 10 }],
			totalCount: 12
		});
	});

	it('falls back to the row keys, and to null when the section is missing', () => {
		expect(widgetTable(run, undefined, 's1')?.columns.map((c) => c.key)).toEqual(['number', 'status', 'cost']);
		expect(widgetTable(run, undefined, 'missing')).toBeNull();
		expect(widgetTable({}, undefined, 's1')).toBeNull();
	});

	it.each([
		[null, ''],
		[true, 'Yes'],
		[false, 'No'],
		[12.5, '12.5'],
		[{ a: 1 }, '{"a":1}']
	])('cellText(%j) → %j', (value, expected) => {
		expect(cellText(value)).toBe(expected);
	});
});
