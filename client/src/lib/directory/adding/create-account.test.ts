import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import { CreateAccountFlow } from './create-account.svelte';
import { LOOKUP_DELAY_MS } from './email-lookup.svelte';

const place = { organisationId: 'org1', projectId: 'prj1' };
const notify = () => ({ success: vi.fn(), error: vi.fn() });
const lookupAnswer = (user: object | null, alreadyInProject = false): FakeAnswer => ({
	status: 200,
	body: { success: true, exists: user !== null, alreadyInProject, user, organisationMemberships: [] }
});
const ben = { id: 'u1', firstName: 'Ben', lastName: 'Kowalczyk', jobTitle: 'Electrical Supervisor' };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

let current: CreateAccountFlow | null = null;

/** The pause passes and the lookup it started answers. */
async function settle(): Promise<void> {
	await vi.advanceTimersByTimeAsync(LOOKUP_DELAY_MS);
	await current?.lookup.settled();
}

function newFlow(done: (message: string) => void = vi.fn(), messages = notify()): CreateAccountFlow {
	current = new CreateAccountFlow(place, done, messages);
	return current;
}

describe('the e-mail lookup', () => {
	it('looks up once, for the last address typed, after the pause', async () => {
		const service = fakeService(lookupAnswer(null));
		const flow = newFlow();
		for (const text of ['ben@', 'ben@site', 'ben@site.ex', 'ben@site.example']) {
			flow.emailTyped(text);
			await vi.advanceTimersByTimeAsync(LOOKUP_DELAY_MS / 5);
		}
		expect(service.sent).toEqual([]);
		await settle();
		expect(service.sent.map((request) => request.path)).toEqual([
			'/api/directory/lookup-user?email=ben%40site.example&organisationId=org1&projectId=prj1'
		]);
		expect(flow.lookup.outcome.state).toBe('new');
	});

	it.each([['ben@localhost'], ['ben@site']])('never looks up %j (no dot in the domain)', async (text) => {
		const service = fakeService(lookupAnswer(null));
		const flow = newFlow();
		flow.emailTyped(text);
		await settle();
		expect(service.sent).toEqual([]);
	});

	it('clears the result with the field, and says nothing when the lookup fails', async () => {
		fakeService({ status: 500, body: { success: false } });
		const flow = newFlow();
		flow.emailTyped('ben@site.example');
		await settle();
		expect(flow.lookup.outcome.state).toBe('silent');
		flow.emailTyped('');
		expect(flow.lookup.outcome.state).toBe('empty');
	});

	it('fills the names from a found user once, leaving later edits alone', async () => {
		const service = fakeService(lookupAnswer(ben));
		const flow = newFlow();
		flow.emailTyped('ben@site.example');
		await settle();
		expect(flow.form.values).toMatchObject({ firstName: 'Ben', lastName: 'Kowalczyk', jobTitle: 'Electrical Supervisor' });
		flow.form.values.firstName = 'Benjamin';
		flow.emailTyped('ben@site.exampl');
		flow.emailTyped('ben@site.example');
		await settle();
		expect(service.sent).toHaveLength(2);
		expect(flow.form.values.firstName).toBe('Benjamin');
	});
	it("empties what a found user filled in once the address belongs to no one, keeping what was typed", async () => {
		fakeService(lookupAnswer(ben), lookupAnswer(null));
		const flow = newFlow();
		flow.emailTyped('ben@site.example');
		await settle();
		flow.form.values.lastName = 'Typed';
		flow.emailTyped('nina@site.example');
		await settle();
		expect(flow.form.values).toMatchObject({ firstName: '', lastName: 'Typed', jobTitle: '' });
	});
});

describe('creating an account', () => {
	function filled(flow: CreateAccountFlow): void {
		Object.assign(flow.form.values, { firstName: ' Ben ', lastName: 'Reid', jobTitle: '', organisationId: 'org2', projectPermissionTemplateId: 't1' });
	}

	it.each([
		[{ status: 200, body: { success: true, message: 'Account created and user added to project' } }, 'Account created and user added to project'],
		[{ status: 200, body: { success: true, info: true, message: 'User added to project. Organisation membership requires admin approval' } }, 'User added to project. Organisation membership requires admin approval']
	] as [FakeAnswer, string][])('sends the form and reloads with the answer message (%#)', async (answer, message) => {
		const service = fakeService(lookupAnswer(null), answer);
		const done = vi.fn();
		const flow = newFlow(done);
		flow.emailTyped('Ben@Site.example');
		await settle();
		filled(flow);
		expect(await flow.submit()).toBe(true);
		expect(service.sent[1]).toEqual({
			method: 'POST',
			path: '/api/directory/prj1/users/create-and-add',
			body: { email: 'Ben@Site.example', organisationId: 'org2', firstName: 'Ben', lastName: 'Reid', jobTitle: '', projectPermissionTemplateId: 't1' }
		});
		expect(done).toHaveBeenCalledExactlyOnceWith(message);
	});

	it('refuses a user already in the project without asking the service', async () => {
		const service = fakeService(lookupAnswer(ben, true));
		const flow = newFlow();
		flow.emailTyped('ben@site.example');
		await settle();
		filled(flow);
		expect(flow.blocked).toBe(true);
		expect(await flow.submit()).toBe(false);
		expect(service.sent).toHaveLength(1);
	});

	it.each([
		[{ status: 409, body: { success: false, error: 'User is already in this project' } }, 'User is already in this project'],
		[{ status: 500, body: {} }, 'Failed to add user to project']
	] as [FakeAnswer, string][])('keeps the dialog open with %#', async (answer, shown) => {
		fakeService(lookupAnswer(null), answer);
		const messages = notify();
		const done = vi.fn();
		const flow = newFlow(done, messages);
		flow.emailTyped('ben@site.example');
		await settle();
		filled(flow);
		expect(await flow.submit()).toBe(false);
		expect(messages.error).toHaveBeenCalledWith(shown);
		expect(done).not.toHaveBeenCalled();
		expect(flow.form.values.firstName).toBe(' Ben ');
	});
});
