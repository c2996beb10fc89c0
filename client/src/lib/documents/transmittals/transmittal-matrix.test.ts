import { describe, expect, it } from 'vitest';
import {
	EMPTY_TRANSMITTALS,
	columnInfo,
	filterSearch,
	headerDate,
	mailTypeTriggerText,
	matrixState,
	summaryText,
	toggleMailType,
	transmittalsDataPath,
	visibleColumns,
	type TransmittalsData
} from './transmittal-matrix';

const types = [
	{ id: 't1', name: 'Transmittal' },
	{ id: 't2', name: 'RFI' },
	{ id: 't3', name: 'Site Instruction' }
];

function data(overrides: Partial<TransmittalsData>): TransmittalsData {
	return { ...EMPTY_TRANSMITTALS, mailTypes: types, ...overrides };
}

const row = (documentNumber: string) => ({ documentNumber, title: documentNumber, revisions: {} });

describe('header dates', () => {
	it.each([
		['2025-03-05T12:00:00', '05-Mar-2025'],
		['2026-12-31T10:00:00', '31-Dec-2026'],
		[null, '—'],
		[undefined, '—'],
		['', '—'],
		['not a date', '—']
	])('%s is shown as %s', (value, shown) => {
		expect(headerDate(value)).toBe(shown);
	});
});

describe('summary', () => {
	it.each([
		[{ transmittals: [row('A')], mailNumbers: ['M1'] }, 'Showing 1 document across 1 mail item for Kestrel.'],
		[
			{ transmittals: [row('A'), row('B')], mailNumbers: ['M1', 'M2', 'M3'] },
			'Showing 2 documents across 3 mail items for Kestrel.'
		],
		[
			{ transmittals: [row('A')], mailNumbers: ['M1', 'M2'], selectedMailTypes: ['t1', 't2'] },
			'Showing 1 document across 2 mail items for Kestrel (filtered by Transmittal, RFI).'
		],
		[
			{ transmittals: [row('A')], mailNumbers: ['M1'], selectedMailTypes: ['gone'] },
			'Showing 1 document across 1 mail item for Kestrel.'
		]
	])('%j', (fields, text) => {
		expect(summaryText(data({ organisationName: 'Kestrel', ...fields }))).toBe(text);
	});
});

describe('mail type filter', () => {
	it.each([
		[[], 'All Mail Types'],
		[['t2'], 'RFI'],
		[['t1', 't3'], '2 selected']
	])('%j reads %s', (selected, text) => {
		expect(mailTypeTriggerText(selected, types)).toBe(text);
	});

	it('toggles in the order chosen', () => {
		expect(toggleMailType(['t1'], 't3')).toEqual(['t1', 't3']);
		expect(toggleMailType(['t1', 't3'], 't1')).toEqual(['t3']);
	});

	it.each([
		['', { mailTypes: ['t1', 't2'] }, '?mailTypes=t1%2Ct2'],
		['?organisation=o1&mailTypes=t1', { mailTypes: [] }, '?organisation=o1'],
		['?mailTypes=t1', { organisation: 'o2' }, '?mailTypes=t1&organisation=o2'],
		['?organisation=o1', { organisation: null }, ''],
		['?view=x', { organisation: 'o1' }, '?view=x&organisation=o1']
	])('from %s with %j the address becomes %s', (current, change, search) => {
		expect(filterSearch(new URLSearchParams(current), change)).toBe(search);
	});

	it('passes only the two filter keys on to the service', () => {
		expect(transmittalsDataPath('org', 'proj', new URLSearchParams('organisation=o1&mailTypes=a,b&view=x'))).toBe(
			'/api/project/org/proj/documents/transmittals?organisation=o1&mailTypes=a%2Cb'
		);
		expect(transmittalsDataPath('org', 'proj', new URLSearchParams(''))).toBe('/api/project/org/proj/documents/transmittals');
	});
});

describe('what the page shows', () => {
	it.each([
		[{}, 'no-organisations'],
		[{ availableOrganisations: [{ id: 'o1', name: 'Kestrel' }] }, 'choose'],
		[{ selectedOrganisationId: 'o1', organisationName: 'Kestrel' }, 'no-transmittals'],
		[{ selectedOrganisationId: 'o1', organisationName: 'Kestrel', transmittals: [row('A')] }, 'matrix']
	])('%j shows %s', (fields, kind) => {
		expect(matrixState(data(fields)).kind).toBe(kind);
	});

	it('names the organisation that received nothing', () => {
		expect(matrixState(data({ selectedOrganisationId: 'o1', organisationName: 'Kestrel' }))).toMatchObject({
			title: 'No Transmittals Found',
			text: 'No documents have been sent in mail items for Kestrel yet.'
		});
	});

	it('gives each column its mail and date, "—" where unknown', () => {
		const columns = columnInfo(
			data({
				mailNumbers: ['M1', 'M2'],
				mailNumbersInfo: [{ mailNumber: 'M1', mailId: 'id1', dateCreated: '2025-03-05T12:00:00' }]
			})
		);
		expect(columns).toEqual([
			{ mailNumber: 'M1', mailId: 'id1', date: '05-Mar-2025' },
			{ mailNumber: 'M2', mailId: null, date: '—' }
		]);
	});

	it('draws only the columns near the view', () => {
		const slice = visibleColumns(300, 112 * 100, 1120);
		expect(slice.start).toBeGreaterThan(80);
		expect(slice.end).toBeLessThan(130);
		expect(slice.before + (slice.end - slice.start) * 112 + slice.after).toBe(300 * 112);
	});
});
