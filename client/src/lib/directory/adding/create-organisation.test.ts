import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import { CreateOrganisationFlow } from './create-organisation.svelte';
import { LOOKUP_DELAY_MS } from './email-lookup.svelte';

const place = { organisationId: 'org1', projectId: 'prj1' };
const created: FakeAnswer = { status: 201, body: { success: true, organisationId: 'new-org', message: 'Organisation "Acme" created successfully' } };
const accountAdded: FakeAnswer = { status: 200, body: { success: true, message: 'Account created and user added to project' } };

function newFlow() {
	const messages = { success: vi.fn(), error: vi.fn() };
	const flow = new CreateOrganisationFlow(place, messages);
	Object.assign(flow.details.values, {
		organisationName: 'Acme Scaffolding',
		businessNumber: '12 345 678 901',
		directorEmail: 'dee@acme.example',
		directorFirstName: 'Dee',
		projectPermissionTemplateId: 't-sub'
	});
	return { flow, messages };
}

function addAccount(flow: CreateOrganisationFlow, email: string): boolean {
	Object.assign(flow.extra.values, { email, firstName: 'Extra', projectPermissionTemplateId: 't-sub' });
	return flow.addAccount();
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('creating a subcontractor organisation', () => {
	it('creates nothing until the confirmation, then the organisation and each account in turn', async () => {
		const service = fakeService(created, accountAdded);
		const { flow } = newFlow();

		expect(flow.continueToAccounts()).toBe(true);
		expect(addAccount(flow, 'one@acme.example')).toBe(true);
		expect(addAccount(flow, 'two@acme.example')).toBe(true);
		expect(addAccount(flow, 'ONE@acme.example')).toBe(false); // already listed
		flow.review();
		expect(service.sent).toEqual([]);

		expect(await flow.confirm()).toBe(true);
		expect(service.sent.map((request) => [request.method, request.path])).toEqual([
			['POST', '/api/directory/organisations/create-with-director'],
			['POST', '/api/directory/prj1/users/create-and-add'],
			['POST', '/api/directory/prj1/users/create-and-add']
		]);
		expect(service.sent[0]?.body).toMatchObject({ organisationName: 'Acme Scaffolding', directorEmail: 'dee@acme.example', projectId: 'prj1' });
		expect(service.sent[2]?.body).toMatchObject({ email: 'two@acme.example', organisationId: 'new-org', projectPermissionTemplateId: 't-sub' });
		expect([flow.step, flow.created, flow.failures]).toEqual(['result', 2, []]);
	});

	it('records the accounts that fail, with the service message or "Network error"', async () => {
		fakeService(created, { status: 409, body: { success: false, error: 'User is already in this project' } }, 'unreachable');
		const { flow } = newFlow();
		flow.continueToAccounts();
		addAccount(flow, 'one@acme.example');
		addAccount(flow, 'two@acme.example');
		flow.review();

		await flow.confirm();

		expect(flow.created).toBe(0);
		expect(flow.failures).toEqual([
			{ email: 'one@acme.example', message: 'User is already in this project' },
			{ email: 'two@acme.example', message: 'Network error' }
		]);
	});

	it('stays on the review and adds no accounts when the organisation is refused', async () => {
		const service = fakeService({ status: 409, body: { success: false, error: 'An organisation with identical details already exists' } });
		const { flow, messages } = newFlow();
		flow.continueToAccounts();
		addAccount(flow, 'one@acme.example');
		flow.review();

		expect(await flow.confirm()).toBe(false);

		expect(service.sent).toHaveLength(1);
		expect(flow.step).toBe('review');
		expect(messages.error).toHaveBeenCalledWith('An organisation with identical details already exists');
	});

	it('does not leave step 1 with missing details or an administrator already in the project', async () => {
		const service = fakeService({
			status: 200,
			body: { success: true, exists: true, alreadyInProject: true, user: { id: 'u1', firstName: 'Dee' }, organisationMemberships: [] }
		});
		const { flow } = newFlow();
		flow.details.values.organisationName = ' ';
		expect(flow.continueToAccounts()).toBe(false);
		flow.details.values.organisationName = 'Acme';
		flow.directorTyped('dee@acme.example');
		await vi.advanceTimersByTimeAsync(LOOKUP_DELAY_MS);
		await flow.director.settled();
		expect(flow.continueToAccounts()).toBe(false);
		expect(flow.step).toBe('details');
		expect(service.sent.every((request) => request.method === 'GET')).toBe(true);
	});

	it.each([
		['Ac', 0],
		['Acm', 1]
	])('searches similar organisations for %j: %i requests', async (name, requests) => {
		const service = fakeService({ status: 200, body: { success: true, organisations: [{ id: 'o9', name: 'Acme Pty Ltd', isMember: true }] } });
		const { flow } = newFlow();
		flow.details.values.organisationName = name;
		flow.details.values.businessNumber = '';
		flow.nameChanged();
		await vi.advanceTimersByTimeAsync(LOOKUP_DELAY_MS);
		await vi.runAllTimersAsync();
		expect(service.sent).toHaveLength(requests);
		if (requests) expect(service.sent[0]?.path).toBe(`/api/organisations/search?name=${name}&includeUserOrgs=true`);
	});
});
