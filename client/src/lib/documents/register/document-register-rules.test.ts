import { describe, expect, it } from 'vitest';
import { hasThumbnail } from './cells/file-kind';
import { statusTones } from './document-register';

describe('thumbnails', () => {
	it.each([
		['application/pdf', 'a.bin', true],
		[null, 'Plan.PDF', true],
		['image/png', 'photo', true],
		[null, 'site.webp', true],
		['image/svg+xml', 'logo.svg', false],
		['image/tiff', 'scan.tiff', false],
		['application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'costs.xlsx', false],
		[null, 'model.ifc', false],
		[null, null, false]
	])('%s %s → %s', (type, name, expected) => {
		expect(hasThumbnail(type, name)).toBe(expected);
	});
});

describe('status tones', () => {
	it('maps each status style to its colour family, unknown or missing styles to the default', () => {
		const tones = statusTones([
			{ name: 'Approved', documentStatusStyle: 'success' },
			{ name: 'For Review ', documentStatusStyle: 'warning' },
			{ name: 'Rejected', documentStatusStyle: 'destructive' },
			{ name: 'Superseded', documentStatusStyle: 'secondary' },
			{ name: 'Draft', documentStatusStyle: 'outline' },
			{ name: 'Issued', documentStatusStyle: null },
			{ name: 'Odd', documentStatusStyle: 'sparkly' }
		]);
		expect(tones).toEqual({
			approved: 'success',
			'for review': 'warning',
			rejected: 'danger',
			superseded: 'neutral',
			draft: 'neutral',
			issued: 'info',
			odd: 'info'
		});
	});
});
