import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { NETWORK_ERROR } from './form-submission';
import { REDIRECT_PAUSE_MS, RESET_FAILED, ResetPasswordFlow } from './reset-password-flow.svelte';
import { CODE_LENGTH_MESSAGE } from './validation';
import { VERIFY_TEXTS, VerifyEmailFlow } from './verify-email-flow.svelte';

vi.mock('$app/navigation', () => ({ goto: vi.fn(async () => {}), replaceState: vi.fn() }));

function newVerifyFlow() {
	const steps = { afterVerify: vi.fn(async () => {}), go: vi.fn(async () => {}) };
	const notify = { success: vi.fn(), error: vi.fn() };
	return { flow: new VerifyEmailFlow('new@example.com', steps, notify), steps, notify };
}

describe('VerifyEmailFlow', () => {
	it('sends the code with the address, then goes where the service says', async () => {
		const service = fakeService({ status: 200, body: { success: true, redirectTo: '/onboarding' } });
		const { flow, steps, notify } = newVerifyFlow();
		expect(flow.enter('123 456')).toBe(true);

		expect(await flow.verify()).toBe(true);

		expect(service.sent).toEqual([{ method: 'POST', path: '/api/auth/verify-email', body: { email: 'new@example.com', token: '123456' } }]);
		expect(notify.success).toHaveBeenCalledWith(VERIFY_TEXTS.verified);
		expect(steps.afterVerify).toHaveBeenCalledOnce();
		expect(steps.go).toHaveBeenCalledExactlyOnceWith('/onboarding');
	});

	it.each([
		{ what: 'a wrong code', answer: [400, { success: false, form: { errors: { token: ['Invalid verification code'] } } }], shown: 'Invalid verification code' },
		{ what: 'a refusal without fields', answer: [400, { success: false }], shown: VERIFY_TEXTS.failed },
		{ what: 'no answer', answer: null, shown: NETWORK_ERROR }
	] as const)('shows $what under the boxes and does not send the same code again by itself', async ({ answer, shown }) => {
		fakeService(answer ? { status: answer[0], body: answer[1] } : 'unreachable');
		const { flow, steps } = newVerifyFlow();
		flow.enter('000000');

		expect(await flow.verify()).toBe(false);

		expect(flow.codeError).toBe(shown);
		expect([flow.entry.submitting, flow.entry.shouldSubmit()]).toEqual([false, false]);
		expect(steps.go).not.toHaveBeenCalled();
		// Typing again clears the message.
		flow.enter('00000');
		expect(flow.codeError).toBeNull();
	});

	it('asks for six digits before sending anything', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow } = newVerifyFlow();
		flow.enter('123');
		expect(await flow.verify()).toBe(false);
		expect(flow.codeError).toBe(CODE_LENGTH_MESSAGE);
		expect(service.sent).toEqual([]);
	});

	it.each([
		{ answer: [200, { success: true }], resent: true, cleared: true },
		{ answer: [429, { success: false, error: 'Please wait a minute' }], resent: false, cleared: false }
	] as const)('resending answered $answer.0 sends $resent', async ({ answer, resent, cleared }) => {
		const service = fakeService({ status: answer[0], body: answer[1] });
		const { flow, notify } = newVerifyFlow();
		flow.enter('12345');

		expect(await flow.resend()).toBe(resent);

		expect(service.sent).toEqual([{ method: 'POST', path: '/api/auth/send-otp', body: { email: 'new@example.com' } }]);
		expect(flow.entry.code === '').toBe(cleared);
		if (resent) expect(notify.success).toHaveBeenCalledWith(VERIFY_TEXTS.resent);
		else expect(notify.error).toHaveBeenCalledWith('Please wait a minute');
	});
});

describe('ResetPasswordFlow', () => {
	afterEach(() => {
		vi.useRealTimers();
	});

	function newResetFlow() {
		const go = vi.fn(async () => {});
		const flow = new ResetPasswordFlow('token-1', go, { success: vi.fn(), error: vi.fn() });
		flow.form.values.password = 'New-password1';
		flow.form.values.confirmPassword = 'New-password1';
		return { flow, go };
	}

	it('sends the token with the new password and leaves for sign-in after a pause', async () => {
		vi.useFakeTimers();
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow, go } = newResetFlow();

		expect(await flow.submit()).toBe(true);

		expect(service.sent[0]?.body).toEqual({ token: 'token-1', password: 'New-password1', confirmPassword: 'New-password1' });
		expect(flow.succeeded).toBe(true);
		expect(go).not.toHaveBeenCalled();
		vi.advanceTimersByTime(REDIRECT_PAUSE_MS);
		expect(go).toHaveBeenCalledExactlyOnceWith('/auth');
		// A second press after success sends nothing.
		expect(await flow.submit()).toBe(false);
		expect(service.sent).toHaveLength(1);
	});

	it.each([
		{ what: 'an expired token', answer: [400, { success: false, error: 'Reset link expired' }], shown: 'Reset link expired' },
		{ what: 'no answer', answer: null, shown: NETWORK_ERROR },
		{ what: 'an unreadable refusal', answer: [500, 'oops'], shown: RESET_FAILED }
	] as const)('shows $what on the password and keeps both fields', async ({ answer, shown }) => {
		fakeService(answer ? { status: answer[0], body: answer[1] } : 'unreachable');
		const { flow, go } = newResetFlow();

		expect(await flow.submit()).toBe(false);

		expect(flow.form.error('password')).toBe(shown);
		expect(flow.form.values).toEqual({ password: 'New-password1', confirmPassword: 'New-password1' });
		expect([flow.succeeded, go.mock.calls.length]).toEqual([false, 0]);
	});

	it('does not send passwords that differ', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow } = newResetFlow();
		flow.form.values.confirmPassword = 'Other-password1';
		expect(await flow.submit()).toBe(false);
		expect(flow.form.error('confirmPassword')).toBe("Passwords don't match");
		expect(service.sent).toEqual([]);
	});
});
