import { describe, expect, it, vi } from 'vitest';
import { fakeService, type FakeAnswer } from '$test/fake-service';
import { NETWORK_ERROR } from './form-submission';
import { SignInFlow } from './sign-in-flow.svelte';
import { signInPageOptions } from './sign-in-page';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));

function newFlow(query = '') {
	const steps = { afterLogin: vi.fn(async () => {}), go: vi.fn(async () => {}) };
	const flow = new SignInFlow(signInPageOptions(new URLSearchParams(query)), steps);
	flow.form.values.email = ' Site.Manager@Example.com ';
	flow.form.values.password = 'Correct-horse1';
	return { flow, steps };
}

describe('SignInFlow', () => {
	it.each([
		{ query: '', redirectTo: '/org-1/dashboard', operation: '/api/auth/login', timeZone: 1, to: '/org-1/dashboard' },
		{ query: 'returnTo=%2Fprojects', redirectTo: null, operation: '/api/auth/login', timeZone: 1, to: '/projects' },
		{ query: 'mode=signup', redirectTo: '/auth/verify-email?email=x', operation: '/api/auth/signup', timeZone: 0, to: '/auth/verify-email?email=x' },
		{ query: '', redirectTo: '//evil.example', operation: '/api/auth/login', timeZone: 1, to: '/' }
	])('$operation with $query goes to $to', async ({ query, redirectTo, operation, timeZone, to }) => {
		const service = fakeService({ status: 200, body: { success: true, redirectTo } });
		const { flow, steps } = newFlow(query);

		expect(await flow.submit()).toBe(true);

		expect(service.sent).toEqual([{ method: 'POST', path: operation, body: { email: 'site.manager@example.com', password: 'Correct-horse1' } }]);
		expect(steps.afterLogin).toHaveBeenCalledTimes(timeZone);
		expect(steps.go).toHaveBeenCalledExactlyOnceWith(to);
	});

	it.each([
		{
			what: 'a field message',
			answer: { status: 400, body: { success: false, form: { errors: { password: ['Wrong password'] } } } } as FakeAnswer,
			shown: { email: null, password: 'Wrong password' }
		},
		{
			what: 'a general refusal',
			answer: { status: 429, body: { success: false, error: 'Too many attempts' } } as FakeAnswer,
			shown: { email: 'Too many attempts', password: null }
		},
		{ what: 'no answer', answer: 'unreachable' as FakeAnswer, shown: { email: NETWORK_ERROR, password: null } }
	])('keeps the input and shows $what on its field', async ({ answer, shown }) => {
		fakeService(answer);
		const { flow, steps } = newFlow();

		expect(await flow.submit()).toBe(false);

		expect({ email: flow.form.error('email'), password: flow.form.error('password') }).toEqual(shown);
		expect(flow.form.values).toEqual({ email: ' Site.Manager@Example.com ', password: 'Correct-horse1' });
		expect(steps.go).not.toHaveBeenCalled();
	});

	it('drops the service message once the field is changed', async () => {
		fakeService({ status: 400, body: { success: false, form: { errors: { password: 'Wrong password' } } } });
		const { flow } = newFlow();
		await flow.submit();
		flow.form.values.password = 'Correct-horse2';
		expect(flow.form.error('password')).toBeNull();
	});

	it('sends nothing while the rules are not met, and switching mode starts afresh', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow } = newFlow();
		flow.form.values.email = 'not an address';

		expect(await flow.submit()).toBe(false);
		expect(service.sent).toEqual([]);
		expect(flow.form.firstInvalidField).toBe('email');

		flow.switchMode('signup');
		expect([flow.mode, flow.form.values.email, flow.form.error('email')]).toEqual(['signup', '', null]);
	});
});
