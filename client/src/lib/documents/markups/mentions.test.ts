import { describe, expect, it } from 'vitest';
import { commentParts, insertMention, mentionAt, mentionText, mentionedIds, suggestions } from './mentions';

describe('writing a mention', () => {
	it.each([
		{ name: 'Ana Lima', id: 'ou-1', want: '@[Ana Lima](ou-1)' },
		{ name: 'Bob [Site] Lee', id: 'ou-2', want: '@[Bob [Site Lee](ou-2)' },
		{ name: 'x]y]z', id: 'ou-3', want: '@[xyz](ou-3)' }
	])('$name', ({ name, id, want }) => {
		const written = mentionText({ name, id });
		expect(written).toBe(want);
		// What is written always reads back as one mention of that person.
		expect(commentParts(written)).toEqual([{ kind: 'mention', name: want.slice(2, want.lastIndexOf(']')), id }]);
	});

	it('reads text and mentions back in order', () => {
		const content = 'Please check @[Ana Lima](ou-1) and @[Bo](ou-2), thanks @[Ana Lima](ou-1)';
		expect(commentParts(content).map((p) => (p.kind === 'text' ? p.text : `<${p.id}>`))).toEqual([
			'Please check ',
			'<ou-1>',
			' and ',
			'<ou-2>',
			', thanks ',
			'<ou-1>'
		]);
		expect(mentionedIds(content)).toEqual(['ou-1', 'ou-2']);
	});
});

describe('typing a mention', () => {
	it.each([
		{ text: '@an', caret: 3, want: { start: 0, query: 'an' } },
		{ text: 'hi @', caret: 4, want: { start: 3, query: '' } },
		{ text: 'hi @ana l', caret: 9, want: { start: 3, query: 'ana l' } },
		{ text: 'mail a@b.com', caret: 12, want: null },
		{ text: 'hi @ana\nnext', caret: 12, want: null },
		{ text: 'no at here', caret: 10, want: null }
	])('$text at $caret', ({ text, caret, want }) => {
		expect(mentionAt(text, caret)).toEqual(want);
	});

	const people = Array.from({ length: 12 }, (_, i) => ({ id: `ou-${i}`, name: `Person ${i}`, email: `p${i}@example.com` }));
	people.push({ id: 'ou-x', name: 'Zed Quinn', email: 'zq@builder.test' });

	it.each([
		{ query: '', want: 8 },
		{ query: 'person 1', want: 3 },
		{ query: 'BUILDER', want: 1 },
		{ query: 'quinn', want: 1 },
		{ query: 'nobody', want: 0 }
	])('"$query" offers $want', ({ query, want }) => {
		expect(suggestions(people, query)).toHaveLength(want);
	});

	it('choosing replaces the typed query and puts the caret after the mention', () => {
		const text = 'see @zed now';
		const mention = mentionAt(text, 8);
		expect(mention).not.toBeNull();
		const out = insertMention(text, mention!, 8, { id: 'ou-x', name: 'Zed Quinn' });
		expect(out.text).toBe('see @[Zed Quinn](ou-x)  now');
		expect(out.text.slice(0, out.caret)).toBe('see @[Zed Quinn](ou-x) ');
	});
});
