import { describe, expect, it } from 'vitest';
import { maySeeCommercialFigures, maySeeProjectSettings } from './commercial';

describe('commercial figures and project settings', () => {
	it.each([
		['a project manager', { settings: ['can_view_settings'], contracts: ['can_view_contracts'] }, true, true],
		['a contract administrator', { contracts: ['can_view_contracts'] }, true, false],
		['a procurement lead', { procurement: ['can_view_procurement'] }, true, false],
		['a subcontractor', { documents: ['can_view_documents'], permits: ['can_view_permits'] }, false, false],
		['a tool key with nothing held', { contracts: [] }, false, false],
		['a layout without a map', undefined, false, false],
		['an empty map', {}, false, false]
	])('%s', (_case, map, figures, settings) => {
		expect([maySeeCommercialFigures(map), maySeeProjectSettings(map)]).toEqual([figures, settings]);
	});
});
