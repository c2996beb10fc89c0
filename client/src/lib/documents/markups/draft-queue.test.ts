import { describe, expect, it } from 'vitest';
import type { Markup } from './markup-types';
import {
	DraftHistory,
	NO_DRAFTS,
	addDraft,
	changeMarkup,
	currentMarkups,
	pendingCount,
	removeMarkup,
	saveDrafts,
	unsavedLabel,
	type MarkupWriter
} from './draft-queue';

const mk = (id: string, color = '#FF0000'): Markup => ({
	id,
	documentId: 'doc-1',
	annotationType: 'rectangle',
	pageNumber: 1,
	annotationData: { x: 0.1, y: 0.1, width: 0.2, height: 0.2 },
	content: '',
	color,
	opacity: 100,
	status: 'active'
});

/** A writer that records every call and fails the call named in `failOn`. */
function writer(failOn?: string) {
	const sent: string[] = [];
	let next = 100;
	const w: MarkupWriter = {
		async remove(id) {
			sent.push(`delete ${id}`);
			return failOn !== `delete ${id}`;
		},
		async update(id, changes) {
			sent.push(`update ${id} ${Object.keys(changes).join(',')}`);
			return failOn === `update ${id}` ? null : { ...mk(id), ...changes };
		},
		async create(markup) {
			sent.push(`create ${markup.id}`);
			return failOn === `create ${markup.id}` ? null : { ...markup, id: `s${next++}` };
		}
	};
	return { w, sent };
}

describe('draft bookkeeping', () => {
	const saved = [mk('a'), mk('b'), mk('c')];

	it('shows saved markups with changes and deletions applied and new ones last', () => {
		let d = addDraft(NO_DRAFTS, mk('draft_1'));
		d = changeMarkup(d, mk('b', '#00FF00'));
		d = removeMarkup(d, 'a');
		expect(currentMarkups(saved, d).map((m) => `${m.id}${m.color}`)).toEqual(['b#00FF00', 'c#FF0000', 'draft_1#FF0000']);
		expect(unsavedLabel(pendingCount(d))).toBe('(3 unsaved changes)');
	});

	it.each([
		{ name: 'deleting a new markup just drops it', steps: (d = NO_DRAFTS) => removeMarkup(addDraft(d, mk('draft_1')), 'draft_1'), want: 0 },
		{ name: 'deleting a changed markup drops the change', steps: (d = NO_DRAFTS) => removeMarkup(changeMarkup(d, mk('a', '#000000')), 'a'), want: 1 },
		{ name: 'changing a new markup changes it in place', steps: (d = NO_DRAFTS) => changeMarkup(addDraft(d, mk('draft_1')), mk('draft_1', '#000000')), want: 1 },
		{ name: 'deleting twice counts once', steps: (d = NO_DRAFTS) => removeMarkup(removeMarkup(d, 'a'), 'a'), want: 1 },
		{ name: 'changing a deleted markup does not bring it back', steps: (d = NO_DRAFTS) => changeMarkup(removeMarkup(d, 'a'), mk('a')), want: 1 }
	])('$name', ({ steps, want }) => {
		expect(pendingCount(steps())).toBe(want);
	});

	it.each([
		{ n: 1, want: '(1 unsaved change)' },
		{ n: 2, want: '(2 unsaved changes)' }
	])('label for $n', ({ n, want }) => expect(unsavedLabel(n)).toBe(want));
});

describe('saving', () => {
	const saved = [mk('a'), mk('b'), mk('c')];
	const drafts = () => {
		let d = addDraft(NO_DRAFTS, mk('draft_1'));
		d = changeMarkup(d, mk('b', '#00FF00'));
		d = addDraft(d, mk('draft_2'));
		d = removeMarkup(d, 'a');
		d = addDraft(d, mk('draft_3'));
		return d;
	};

	it('sends deletions, then updates with only the changed fields, then creations in drawing order', async () => {
		const { w, sent } = writer();
		const outcome = await saveDrafts(saved, drafts(), w);
		expect(sent).toEqual(['delete a', 'update b color', 'create draft_1', 'create draft_2', 'create draft_3']);
		expect(outcome.failed).toBeNull();
		expect(pendingCount(outcome.drafts)).toBe(0);
		expect(outcome.saved.map((m) => m.id)).toEqual(['b', 'c', 's100', 's101', 's102']);
		expect(outcome.created).toEqual({ draft_1: 's100', draft_2: 's101', draft_3: 's102' });
	});

	it.each([
		{ failOn: 'delete a', sent: ['delete a'], left: 5, step: 'delete' },
		{ failOn: 'update b', sent: ['delete a', 'update b color'], left: 4, step: 'update' },
		{ failOn: 'create draft_2', sent: ['delete a', 'update b color', 'create draft_1', 'create draft_2'], left: 2, step: 'create' }
	])('a failure at $failOn stops there and keeps the rest as drafts', async ({ failOn, sent: want, left, step }) => {
		const { w, sent } = writer(failOn);
		const outcome = await saveDrafts(saved, drafts(), w);
		expect(sent).toEqual(want);
		expect(outcome.failed?.step).toBe(step);
		expect(pendingCount(outcome.drafts)).toBe(left);
		// Nothing is lost: what is shown after the failure is what was shown before, with service ids.
		expect(currentMarkups(outcome.saved, outcome.drafts).map((m) => m.color)).toEqual(
			currentMarkups(saved, drafts()).map((m) => m.color)
		);
	});
});

describe('undo and redo', () => {
	it('walks back and forth over draft states and a new change drops the redo', () => {
		const h = new DraftHistory();
		let d = NO_DRAFTS;
		const apply = (next: typeof d) => {
			h.record(d);
			d = next;
		};
		apply(addDraft(d, mk('draft_1')));
		apply(addDraft(d, mk('draft_2')));
		d = h.undo(d) ?? d;
		expect(d.creates.map((m) => m.id)).toEqual(['draft_1']);
		d = h.redo(d) ?? d;
		expect(d.creates.map((m) => m.id)).toEqual(['draft_1', 'draft_2']);
		d = h.undo(d) ?? d;
		apply(removeMarkup(d, 'a'));
		expect(h.canRedo).toBe(false);
		expect(h.redo(d)).toBeNull();
		d = h.undo(d) ?? d;
		d = h.undo(d) ?? d;
		expect(pendingCount(d)).toBe(0);
		expect(h.undo(d)).toBeNull();
	});
});
