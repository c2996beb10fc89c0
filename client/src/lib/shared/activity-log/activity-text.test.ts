import { describe, expect, it } from 'vitest';
import { activityEntry, activityLine, activityType, fieldWords, readActivity, sortActivity, type ActivityEntry } from './activity-text';

const read = (entry: ActivityEntry) => activityEntry.parse({ userName: 'Ann Lee', ...entry });

describe('activity type', () => {
	it.each([
		[{ toStatus: 'open', action: 'x', content: 'c' }, 'status_change'],
		[{ content: 'hello' }, 'comment'],
		[{ content: 'hello', action: 'created' }, 'action'],
		[{ action: 'field_changed', fieldName: 'title' }, 'field_change'],
		[{ action: 'issued', comment: 'note' }, 'action'],
		[{ comment: 'only a comment' }, 'comment'],
		[{}, 'action'],
		[{ type: 'comment', toStatus: 'open', content: 'typed wins' }, 'comment'],
		[{ type: 'unheard_of', toStatus: 'open' }, 'status_change']
	])('%j is a %s', (entry, type) => {
		expect(activityType(read(entry))).toBe(type);
	});
});

describe('activity text', () => {
	it.each([
		['status change with a previous status and comment', { toStatus: 'in_review', fromStatus: 'draft', comment: 'ok' }, 'Ann Lee changed status from Draft to In Review "ok"'],
		['status set', { toStatus: 'open' }, 'Ann Lee set status to Open'],
		['comment prefers content', { content: 'Looks good', comment: 'ignored' }, 'Ann Lee Looks good'],
		['bare comment', { comment: 'Checked' }, 'Ann Lee Checked'],
		['created', { action: 'created' }, 'Ann Lee Created record'],
		['field changed both values', { action: 'field_changed', fieldName: 'dueDate', previousValue: '1 Jul', newValue: '2 Jul' }, 'Ann Lee Changed due date from "1 Jul" to "2 Jul"'],
		['field set from empty', { action: 'field_changed', fieldName: 'work_area', previousValue: '', newValue: 'Level 2' }, 'Ann Lee Set work area to "Level 2"'],
		['field cleared', { action: 'field_changed', fieldName: 'Title', previousValue: 'Old' }, 'Ann Lee Cleared title'],
		['field updated, no name', { action: 'field_changed' }, 'Ann Lee Updated field'],
		['numeric values read as text', { action: 'field_changed', fieldName: 'hours', previousValue: 0, newValue: 8 }, 'Ann Lee Changed hours from "0" to "8"'],
		['issued', { action: 'issued' }, 'Ann Lee Issued record'],
		['result changed', { action: 'result_changed', previousValue: 'pass', newValue: 'fail' }, 'Ann Lee Changed result from "pass" to "fail"'],
		['value changed without old', { action: 'value_changed', newValue: '5' }, 'Ann Lee Changed value to "5"'],
		['contributed', { action: 'contributed' }, 'Ann Lee Submitted contribution'],
		['rejected with comment', { action: 'rejected', comment: 'incomplete' }, 'Ann Lee Rejected contribution "incomplete"'],
		['note added shows the note', { action: 'note_added', newValue: 'Gate locked' }, 'Ann Lee Added a note Gate locked'],
		['distribution', { action: 'distribution_changed' }, 'Ann Lee Updated distribution list'],
		['comment added', { action: 'comment_added' }, 'Ann Lee Added a comment'],
		['photo added', { action: 'photo_added', newValue: 'crack.jpg' }, 'Ann Lee Added attachment: crack.jpg'],
		['attachment added without a name', { action: 'attachment_added' }, 'Ann Lee Added attachment: Unknown'],
		['attachment removed', { action: 'attachment_removed', previousValue: 'a.pdf' }, 'Ann Lee Removed attachment: a.pdf'],
		['unlisted action', { action: 'site_walk' }, 'Ann Lee Site Walk']
	])('%s', (_name, entry, expected) => {
		expect(activityLine(read(entry))).toBe(expected);
	});

	it('uses the host labels for statuses and actions', () => {
		const entry = read({ toStatus: 'closed', fromStatus: 'open' });
		expect(activityLine(entry, (status) => `<${status}>`)).toBe('Ann Lee changed status from <open> to <closed>');
		expect(activityLine(read({ action: 'site_walk' }), undefined, { actionLabel: () => 'Walked the site' })).toBe('Ann Lee Walked the site');
	});

	it.each([
		['camelCase', 'dueDate', 'due date'],
		['snake_case', 'work_area', 'work area'],
		['missing', null, 'field']
	])('field name %s', (_name, field, expected) => {
		expect(fieldWords(field)).toBe(expected);
	});
});

describe('activity order and reading', () => {
	const entries = readActivity([
		{ id: 'a', timestamp: '2026-07-01T10:00:00Z' },
		{ id: 'b', timestamp: '2026-07-03T10:00:00Z' },
		{ id: 'c' },
		{ id: 'd', timestamp: '2026-07-02T10:00:00Z' },
		'not an entry',
		{ id: 'e', userName: 42 }
	]);

	it('drops entries of the wrong shape', () => {
		expect(entries.map((entry) => entry.id)).toEqual(['a', 'b', 'c', 'd']);
		expect(readActivity(null)).toEqual([]);
	});

	it.each([
		['desc', ['b', 'd', 'a', 'c']],
		['asc', ['a', 'd', 'b', 'c']]
	] as const)('sorts %s, undated last', (order, ids) => {
		expect(sortActivity(entries, order).map((entry) => entry.id)).toEqual(ids);
	});
});
