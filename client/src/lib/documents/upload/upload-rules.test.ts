import { describe, expect, it } from 'vitest';
import { matchChoice, matchStatus } from './choice-matching';
import {
	dateFormat,
	derivePatterns,
	describePatterns,
	extractedFields,
	numberFormat,
	revisionFormat,
	type ExtractedFields
} from './extraction-patterns';
import { statusDisplay } from './entry-display';

const fields = (change: Partial<ExtractedFields> = {}): ExtractedFields => ({
	documentNumber: '',
	title: '',
	revision: '',
	revisionDate: '',
	discipline: '',
	type: '',
	status: '',
	...change
});

describe('number format', () => {
	it.each([
		['A-101', 'Single letter prefix with hyphen and 3 digits (e.g., "A-101")'],
		['S-12', 'Single letter prefix with hyphen and 2 digits (e.g., "S-12")'],
		['AR-101', 'Two letter prefix with hyphen and 3 digits (e.g., "AR-101")'],
		['ARC-101-02', 'Letter prefix with hyphen, 3 digits, hyphen, and 2 digit sub-number (e.g., "ARC-101-02")'],
		['DR-A-101', 'Two letter type, letter discipline, and 3 digits (e.g., "DR-A-101")'],
		['MAV-2026-ST-0042', 'Alphanumeric with hyphens (e.g., "MAV-2026-ST-0042")'],
		['a-101', 'Similar format to "a-101"'],
		['DWG 101', 'Similar format to "DWG 101"'],
		['', ''],
		['   ', '']
	])('%j → %j', (number, expected) => {
		expect(numberFormat(number)).toBe(expected);
	});
});

describe('revision format', () => {
	it.each([
		['A', 'letter'],
		['b', 'letter'],
		['AB', 'letter'],
		['3', 'number'],
		['12', 'number'],
		['P1', 'mixed'],
		['C.2', 'mixed'],
		['', ''],
		[' ', '']
	])('%j → %j', (revision, expected) => {
		expect(revisionFormat(revision)).toBe(expected);
	});
});

describe('date format', () => {
	it.each([
		['2026-03-14', 'YYYY-MM-DD'],
		['14/03/2026', 'DD/MM/YYYY'],
		['03/14/2026', 'MM/DD/YYYY'],
		['3/4/2026', 'DD/MM/YYYY'],
		['12/12/2026', 'DD/MM/YYYY'],
		['14 March 2026', 'text'],
		['2026/03/14', 'text'],
		['', ''],
		['  ', '']
	])('%j → %j', (date, expected) => {
		expect(dateFormat(date)).toBe(expected);
	});
});

describe('patterns learned from the first file', () => {
	it('takes every found field', () => {
		const patterns = derivePatterns(
			fields({ documentNumber: 'A-101', revision: 'C', revisionDate: '14/03/2026', discipline: 'Structural', type: 'Drawing' })
		);
		expect(patterns).toEqual({
			documentNumberExample: 'A-101',
			documentNumberFormat: 'Single letter prefix with hyphen and 3 digits (e.g., "A-101")',
			revisionExample: 'C',
			revisionFormat: 'letter',
			dateFormat: 'DD/MM/YYYY',
			discipline: 'Structural',
			documentType: 'Drawing'
		});
		expect(describePatterns(patterns!)).toBe(
			'Number: Single letter prefix with hyphen and 3 digits (e.g., "A-101"), Revision: letter, Date: DD/MM/YYYY, Discipline: Structural, Type: Drawing'
		);
	});

	it.each([
		['nothing found', fields()],
		['only a type', fields({ type: 'Drawing' })],
		['only a title and status', fields({ title: 'Ground floor plan', status: 'Draft' })]
	])('yields no patterns from %s', (_, found) => {
		expect(derivePatterns(found)).toBeNull();
	});

	it('leaves an absent revision and date without a format', () => {
		const patterns = derivePatterns(fields({ documentNumber: 'DR-A-101' }));
		expect(patterns).toMatchObject({ revisionFormat: '', dateFormat: '', revisionExample: '' });
		expect(describePatterns(patterns!)).not.toMatch(/Revision|Date/);
	});

	it.each([
		['a single field is enough', fields({ discipline: 'Civil' }), 'Discipline: Civil'],
		['a revision alone', fields({ revision: '2' }), 'Revision: number']
	])('%s', (_, found, described) => {
		expect(describePatterns(derivePatterns(found)!)).toBe(described);
	});
});

describe('reading the extraction answer', () => {
	it.each([
		['property names', { documentNumber: ' A-101 ', revision: 'B', revisionDate: '2026-01-02' }, { documentNumber: 'A-101', revision: 'B', revisionDate: '2026-01-02' }],
		['labels', { 'Document Number': 'S-12', Revision: 3, 'Revision Date': '1/2/2026', Discipline: 'Civil', Type: 'Report', Status: 'Draft' }, { documentNumber: 'S-12', revision: '3', revisionDate: '1/2/2026', discipline: 'Civil', type: 'Report', status: 'Draft' }],
		['a property name before its label', { documentNumber: 'A-1', 'Document Number': 'B-2' }, { documentNumber: 'A-1' }],
		['an empty property falls back to the label', { documentNumber: '', 'Document Number': 'B-2' }, { documentNumber: 'B-2' }],
		['values that are not text', { documentNumber: null, revision: { a: 1 }, title: ['x'] }, { documentNumber: '', revision: '', title: '' }]
	])('%s', (_, data, expected) => {
		expect(extractedFields(data)).toMatchObject(expected);
	});

	it.each([null, undefined, 'text', 7])('reads nothing from %j', (data) => {
		expect(extractedFields(data)).toEqual(fields());
	});
});

describe('choice matching', () => {
	const types = [
		{ id: 't0', name: '' },
		{ id: 't1', name: 'Drawing' },
		{ id: 't2', name: 'Specification' },
		{ id: 't3', name: 'Shop Drawing' }
	];
	it.each([
		['drawing', 't1'],
		['DRAWINGS', 't1'],
		['Spec', 't2'],
		['Architectural Drawing', 't1'],
		['  shop drawing ', 't1'],
		['Report', null],
		['', null],
		['   ', null]
	])('%j → %j', (value, expected) => {
		expect(matchChoice(types, value)?.id ?? null).toBe(expected);
	});

	it.each([
		['a working status wins over the extracted one', ['Approved', 'Issued for Review', 'Draft'], 'Approved', 'Issued for Review'],
		['"wip" counts as working', ['Approved', 'WIP'], 'Approved', 'WIP'],
		['else the extracted status', ['Approved', 'Construction'], 'for construction', 'Construction'],
		['else the first status', ['Approved', 'Superseded'], 'Unknown', 'Approved'],
		['an empty extracted status falls to the first', ['Approved', 'Superseded'], '', 'Approved']
	])('status: %s', (_, names, extracted, expected) => {
		const statuses = names.map((name, index) => ({ id: String(index), name }));
		expect(matchStatus(statuses, extracted)?.name).toBe(expected);
	});

	it('chooses no status from an empty list', () => {
		expect(matchStatus([], 'Draft')).toBeNull();
	});
});

describe('status badge', () => {
	it.each([
		['uploading', false, 'Uploading', 'Up...', 'outline'],
		['uploaded', false, 'Uploaded', 'Done', 'grey'],
		['processing', false, 'AI Processing', 'AI', 'grey'],
		['check', false, 'Check', 'Check', 'yellow'],
		['success', false, 'Ready', 'Ready', 'primary'],
		['error', false, 'Error', 'Error', 'red'],
		['success', true, 'Unsaved', 'Unsaved', 'outline'],
		['check', true, 'Unsaved', 'Unsaved', 'outline']
	] as const)('%s (unsaved %s) → %s', (status, unsaved, label, short, tone) => {
		expect(statusDisplay(status, unsaved)).toMatchObject({ label, short, tone });
	});
});
