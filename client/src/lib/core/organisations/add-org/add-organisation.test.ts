import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { DUPLICATE_ORGANISATION_TEXT, TERMS_VERSION } from '../organisation-wizard';
import { AddOrganisationFlow } from './add-organisation.svelte';

const OK = { status: 200, body: { success: true } };
const NONE_FOUND = { status: 200, body: { success: true, organisations: [] } };
const CREATED = { status: 200, body: { success: true, data: { id: 'o9' } } };

function newFlow(plan: 'host' | 'guest') {
	const effects = { projectsChanged: vi.fn(), logosChanged: vi.fn(), go: vi.fn(async () => {}) };
	const notify = { success: vi.fn(), error: vi.fn() };
	const flow = new AddOrganisationFlow(plan, effects, notify, () => new Date('2026-07-01T00:00:00Z'));
	flow.naming.values.name = ' Harbour Builders ';
	flow.naming.values.businessNumber = '51 824 753 556';
	return { flow, effects, notify };
}

describe('AddOrganisationFlow', () => {
	it('creates a guest organisation after the terms, then saves its details and office and makes the defaults', async () => {
		const service = fakeService(NONE_FOUND, CREATED, OK);
		const { flow, effects } = newFlow('guest');

		await flow.continueFromName();
		expect([flow.termsDialog.open, flow.wizard.step]).toEqual([true, 'name']);
		flow.termsAgreed = true;
		expect(await flow.confirmTerms()).toBe(true);
		expect([flow.wizard.step, flow.organisationId, flow.termsDialog.open]).toEqual(['details', 'o9', false]);

		flow.details.values.mailPrefix = 'HBC';
		expect(await flow.saveDetails()).toBe(true);
		flow.office.city = 'Sydney';
		expect(await flow.saveProfile()).toBe(true);
		flow.toolsChoice = 'defaults';
		expect(await flow.finishTools()).toBe(true);

		expect(flow.wizard.step).toBe('complete');
		expect(effects.projectsChanged).toHaveBeenCalledOnce();
		expect(service.sent.map(({ method, path }) => `${method} ${path}`)).toEqual([
			'GET /api/organisations/search?name=Harbour+Builders&businessNumber=51824753556&includeUserOrgs=true',
			'POST /api/organisations',
			'PATCH /api/organisations/o9',
			'POST /api/organisations/o9/settings/address',
			'POST /api/tool-defaults'
		]);
		expect(service.sent[1]?.body).toEqual({
			name: 'Harbour Builders',
			description: '',
			businessNumber: '51824753556',
			accountType: 'guest',
			termsVersion: TERMS_VERSION
		});
		expect(service.sent[2]?.body).toEqual({ discipline: null, mailPrefix: 'HBC' });
	});

	it('pays before creating a host organisation and sends its details and billing with the create request', async () => {
		const service = fakeService(NONE_FOUND, { status: 200, body: { success: true, paymentMethodId: 'pm_1' } }, CREATED);
		const { flow } = newFlow('host');

		await flow.continueFromName();
		expect(flow.wizard.step).toBe('details');
		flow.details.values.mailPrefix = 'HBC';
		expect(await flow.saveDetails()).toBe(true);
		expect(flow.wizard.step).toBe('billing');

		flow.card = { name: 'Jo Citizen', number: '4242 4242 4242 4241', expiry: '12/30', cvc: '123' };
		expect(flow.submitBilling()).toBe(false);
		expect(flow.cardProblems.number).toBe('Enter a valid card number.');
		flow.card.number = '4242 4242 4242 4242';
		flow.billingCurrency = 'NZD';
		expect(flow.submitBilling()).toBe(true);
		flow.termsAgreed = true;
		expect(await flow.confirmTerms()).toBe(true);

		expect(flow.wizard.step).toBe('tools');
		expect(service.sent.map((request) => request.path)).toEqual([
			expect.stringMatching(/^\/api\/organisations\/search\?/),
			'/api/billing/test-payment-method',
			'/api/organisations'
		]);
		expect(service.sent[2]?.body).toMatchObject({
			accountType: 'host',
			mailPrefix: 'HBC',
			paymentMethodId: 'pm_1',
			promoCode: null,
			billingCurrency: 'NZD'
		});
	});

	it.each([
		{ what: 'a duplicate', answer: { status: 409, body: { success: false, error: 'exists' } }, shown: DUPLICATE_ORGANISATION_TEXT },
		{ what: 'a refusal', answer: { status: 400, body: { success: false, message: 'Name not allowed' } }, shown: 'Name not allowed' },
		{ what: 'an answer without the new id', answer: OK, shown: 'Failed to create organisation' }
	])('keeps the terms open and the name after $what', async ({ answer, shown }) => {
		fakeService(NONE_FOUND, answer);
		const { flow, notify } = newFlow('guest');
		await flow.continueFromName();
		flow.termsAgreed = true;

		expect(await flow.confirmTerms()).toBe(false);

		expect(notify.error).toHaveBeenCalledWith(shown);
		expect([flow.termsDialog.open, flow.organisationId, flow.naming.values.name]).toEqual([true, null, ' Harbour Builders ']);
	});

	it('offers similar organisations to join instead', async () => {
		const service = fakeService({ status: 200, body: { success: true, organisations: [{ id: 'o2', name: 'Harbour Builders Pty' }] } }, OK);
		const { flow, notify } = newFlow('guest');

		await flow.continueFromName();
		expect([flow.similarDialog.open, flow.termsDialog.open]).toEqual([true, false]);
		expect(await flow.joinInstead(flow.similar[0]!)).toBe(true);

		expect(service.sent[1]).toEqual({ method: 'POST', path: '/api/organisations/join', body: { organisationId: 'o2', message: null } });
		expect(notify.success).toHaveBeenCalledWith('Join request sent to Harbour Builders Pty. Awaiting approval from organisation admins.');
		expect(flow.similarDialog.open).toBe(false);
	});

	it.each([
		{ answer: { status: 200, body: { success: true, valid: true, description: '20% off for a year' } }, promo: { state: 'valid', note: '20% off for a year' } },
		{ answer: { status: 200, body: { success: true, valid: false, error: 'Code expired' } }, promo: { state: 'invalid', note: 'Code expired' } },
		{ answer: { status: 400, body: { success: false, error: 'Unknown code' } }, promo: { state: 'invalid', note: 'Unknown code' } },
		{ answer: 'unreachable' as const, promo: { state: 'invalid', note: 'Unable to validate code.' } }
	])('a promotion code answered $answer.status is $promo.state', async ({ answer, promo }) => {
		fakeService(answer);
		const { flow } = newFlow('host');
		flow.promoCode = ' SAVE20 ';
		await flow.checkPromo();
		expect(flow.promo).toEqual(promo);
	});
});
