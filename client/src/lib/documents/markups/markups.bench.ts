/**
 * Markup work that grows with the page: the document-number scan over 20,000 text items (run after
 * each page is drawn), and, for 5,000 markups on one page, what is recomputed when markups change
 * (the shown list, the page's markups, a selection-box hit test). Pan and zoom recompute nothing
 * per markup: the layer's box and its --u scale change and the SVG is scaled as one piece, so the
 * frame cost of pan and zoom is the web view's, measured in the real window, not here.
 * Run with `bench/markups.sh`; prints figures only.
 */
import { bench, describe } from 'vitest';
import { scanTextItems, type TextBox } from './document-numbers';
import { addDraft, currentMarkups, NO_DRAFTS, removeMarkup } from './draft-queue';
import { boxesIntersect, markupBox } from './geometry';
import type { Markup } from './markup-types';

const WORDS = ['GENERAL', 'NOTES', 'REFER', 'TO', 'CONCRETE', 'SLAB', 'LEVEL', 'GRID', '1200', 'FFL', 'RL', '35.400', 'TYP.', 'DETAIL', 'SEE'];

const items: TextBox[] = Array.from({ length: 20_000 }, (_, i) => ({
	text: i % 25 === 0 ? `SEE DRAWING A-${100 + (i % 900)} FOR DETAIL` : `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} ${i}`,
	x: (i % 100) * 20,
	y: Math.floor(i / 100) * 8,
	width: 120,
	height: 8
}));

const saved: Markup[] = Array.from({ length: 5_000 }, (_, i) => ({
	id: `m${i}`,
	documentId: 'doc',
	annotationType: i % 3 === 0 ? 'polyline' : 'rectangle',
	pageNumber: 1,
	annotationData:
		i % 3 === 0
			? { points: [{ x: (i % 70) / 70, y: (i % 50) / 50 }, { x: (i % 70) / 70 + 0.01, y: (i % 50) / 50 + 0.01 }, { x: (i % 70) / 70 + 0.02, y: (i % 50) / 50 }] }
			: { x: (i % 70) / 70, y: (i % 50) / 50, width: 0.01, height: 0.01 },
	content: '',
	color: '#FF0000',
	opacity: 100,
	status: 'active'
}));

let drafts = NO_DRAFTS;
for (let i = 0; i < 50; i++) drafts = addDraft(drafts, { ...saved[i]!, id: `draft_${i}` });
for (let i = 0; i < 50; i++) drafts = removeMarkup(drafts, `m${i * 7}`);

describe('document numbers', () => {
	bench('scan 20,000 text items', () => {
		scanTextItems(items);
	});
});

describe('5,000 markups on one page', () => {
	bench('shown list with 100 drafts applied', () => {
		currentMarkups(saved, drafts);
	});
	bench('page filter', () => {
		saved.filter((m) => m.pageNumber === 1);
	});
	bench('selection box hit test', () => {
		const box = { x: 0.2, y: 0.2, width: 0.3, height: 0.3 };
		saved.filter((m) => boxesIntersect(box, markupBox(m.annotationData)));
	});
});
