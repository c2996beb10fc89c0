import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { match as isPortalSegment } from '../../params/orgportal';
import { contactErrors, detailedPage, documentCountText, loadWeather, organisationPageTitle, portalOrganisationId, projectPageTitle, sendContact } from './portal-data';
import { toggleSign } from './ppe-signs';
import { loadPortalSettings, settingsBody, toggleDocument } from './settings/portal-settings';

afterEach(() => vi.restoreAllMocks());

const ORG = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';

describe('portal addresses', () => {
	it.each([
		[`${ORG}-p`, true],
		['42-p', true],
		[ORG, false],
		['-p', false],
		['dashboard-p', false],
		[`${ORG}-p-p`, false]
	])('%s is a portal segment: %s', (segment, expected) => {
		expect(isPortalSegment(segment)).toBe(expected);
	});

	it('reads the organisation id from the segment', () => {
		expect(portalOrganisationId(`${ORG}-p`)).toBe(ORG);
	});
});

describe('portal texts', () => {
	it.each([
		[organisationPageTitle('Harbourside'), 'Harbourside | Mavoli'],
		[organisationPageTitle('  '), 'Projects | Mavoli'],
		[projectPageTitle('Tower', 'Harbourside'), 'Tower | Harbourside | Mavoli'],
		[projectPageTitle(null, 'Harbourside'), 'Project | Harbourside | Mavoli'],
		[documentCountText(1), '1 document available'],
		[documentCountText(0), '0 documents available'],
		[documentCountText(12), '12 documents available']
	])('%s', (text, expected) => {
		expect(text).toBe(expected);
	});

	it.each([
		[23, 1, 'Showing 1–10 of 23 projects', 10, 3],
		[23, 3, 'Showing 21–23 of 23 projects', 3, 3],
		[23, 9, 'Showing 21–23 of 23 projects', 3, 3],
		[10, 2, 'Showing 1–10 of 10 projects', 10, 1],
		[0, 1, 'Showing 0 of 0 projects', 0, 1]
	])('%i projects on page %i', (count, page, text, shown, pages) => {
		const result = detailedPage(Array.from({ length: count }, (_, i) => i), page);
		expect(result.text).toBe(text);
		expect(result.items).toHaveLength(shown);
		expect(result.pages).toBe(pages);
	});
});

describe('contact form', () => {
	it.each([
		[{ name: ' ', email: '', phone: '', message: '' }, ['name', 'email', 'message']],
		[{ name: 'A', email: 'not-an-address', phone: '', message: 'x' }, ['email']],
		[{ name: 'A', email: 'a@b.co', phone: '', message: 'x' }, []]
	])('%j has errors in %j', (form, fields) => {
		expect(Object.keys(contactErrors(form)).sort()).toEqual([...fields].sort());
	});

	it('sends the trimmed fields and words a rate limit plainly', async () => {
		const service = fakeService({ status: 200, body: { success: true } }, { status: 429, body: { success: false, error: 'Too many attempts' } });
		expect(await sendContact('o', 'p', { name: ' Ann ', email: 'a@b.co ', phone: '', message: ' Hi ' })).toEqual({ ok: true });
		expect(service.sent[0]).toEqual({
			method: 'POST',
			path: '/api/public/project-portal/o/p/contact',
			body: { name: 'Ann', email: 'a@b.co', phone: '', message: 'Hi' }
		});
		const limited = await sendContact('o', 'p', { name: 'A', email: 'a@b.co', phone: '', message: 'x' });
		expect(limited).toEqual({ ok: false, error: 'Too many messages have been sent. Please try again later.' });
	});
});

describe('weather', () => {
	it.each([
		[{ status: 200, body: { success: true, weather: null } }, 'none'],
		[{ status: 200, body: { success: true, weather: { condition: 'Sunny', temperature: 21 } } }, 'shown'],
		[{ status: 500, body: { success: false } }, 'failed']
	])('%j → %s', async (answer, state) => {
		fakeService(answer);
		expect((await loadWeather('p')).state).toBe(state);
	});
});

describe('portal settings', () => {
	const documents = [{ id: 'd1' }, { id: 'd2' }].map((document) => ({ ...document, documentNumber: null, title: null, revision: null, fileName: null, contentLength: null }));

	it.each([
		[['d1'], 'd2', ['d1', 'd2']],
		[['d1', 'd2'], 'd1', ['d2']],
		[['gone', 'd1'], 'd2', ['d1', 'd2']]
	])('toggling in %j the document %s gives %j', (chosen, id, expected) => {
		expect(toggleDocument(chosen, id, documents)).toEqual(expected);
	});

	it.each([
		[[], 'hi-vis', ['hi-vis']],
		[['hi-vis'], 'hard-hat', ['hard-hat', 'hi-vis']],
		[['hard-hat', 'hi-vis'], 'hard-hat', ['hi-vis']]
	])('toggling in %j the sign %s gives %j', (codes, code, expected) => {
		expect(toggleSign(codes, code)).toEqual(expected);
	});

	it('saves only the fields of its level', () => {
		const settings = { contactEmail: ' a@b.co ', contactPhone: ' 1 ', publicDocumentIds: ['d1'], minimumPpeIds: ['gloves'], isPublicPortalEnabled: false };
		expect(settingsBody({ organisationId: 'o', projectId: 'p' }, settings)).toEqual({
			contactEmail: 'a@b.co',
			contactPhone: '1',
			publicDocumentIds: ['d1'],
			minimumPpeIds: ['gloves']
		});
		expect(settingsBody({ organisationId: 'o' }, settings)).toEqual({ contactEmail: 'a@b.co', publicDocumentIds: ['d1'], isPublicPortalEnabled: false });
	});

	it('drops chosen documents that are no longer offered', async () => {
		const service = fakeService({
			status: 200,
			body: { success: true, settings: { publicDocumentIds: ['d1', 'gone'], projectDocuments: [{ id: 'd1', title: 'Plan' }] } }
		});
		const loaded = await loadPortalSettings({ organisationId: 'o', projectId: 'p' });
		expect(loaded.ok && loaded.settings.publicDocumentIds).toEqual(['d1']);
		expect(loaded.ok && loaded.settings.isPublicPortalEnabled).toBe(true);
		expect(service.sent[0]?.path).toBe('/api/organisation/o/projects/p/tools/public-site/settings');
	});
});
