import { describe, expect, it, vi } from 'vitest';
import { fieldErrorsFromAnswer, submitAuthForm } from './form-submission';
import { stubServiceFetch, stubTestWindow } from '$test/test-window';

const fields = ['email', 'password'] as const;

describe('fieldErrorsFromAnswer', () => {
	it.each([
		[
			'first message of each field',
			{ form: { errors: { email: ['Taken', 'Other'], password: ['Too weak'] } }, error: 'ignored' },
			{ email: 'Taken', password: 'Too weak' }
		],
		['a message given as plain text', { form: { errors: { password: 'Too weak' } } }, { password: 'Too weak' }],
		[
			'a field the form does not show lends its message to the general field',
			{ form: { errors: { captcha: ['Try again'], password: ['Too weak'] } } },
			{ email: 'Try again', password: 'Too weak' }
		],
		[
			'the general field keeps its own message over a borrowed one',
			{ form: { errors: { captcha: ['Try again'], email: ['Taken'] } } },
			{ email: 'Taken' }
		],
		['error when there are no field messages', { form: { errors: { email: [] } }, error: 'Invalid email or password' }, { email: 'Invalid email or password' }],
		['the fallback for an empty answer', null, { email: 'Unable to log in' }]
	])('%s', (_case, answer, expected) => {
		expect(fieldErrorsFromAnswer(answer, fields, 'email', 'Unable to log in')).toEqual(expected);
	});
});

describe('submitAuthForm', () => {
	const messages = { fields, generalField: 'email' as const, fallback: 'Unable to log in' };

	it.each([
		['success with redirectTo', () => Response.json({ success: true, redirectTo: '/verify' }), { outcome: 'success', redirectTo: '/verify' }],
		['success without redirectTo', () => Response.json({ success: true }), { outcome: 'success', redirectTo: null }],
		['a 401 with the service error', () => Response.json({ success: false, error: 'Invalid email or password' }, { status: 401 }), { outcome: 'rejected', errors: { email: 'Invalid email or password' } }],
		['a 200 that is not a success', () => Response.json({ redirectTo: '/x' }), { outcome: 'rejected', errors: { email: 'Unable to log in' } }]
	])('sorts %s', async (_case, answer, expected) => {
		stubTestWindow();
		stubServiceFetch(answer);
		expect(await submitAuthForm('/api/auth/login', { email: 'a@b.test' }, messages)).toMatchObject(expected);
	});

	it('reports a transport failure as such', async () => {
		stubTestWindow();
		vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
		expect(await submitAuthForm('/api/auth/login', {}, messages)).toMatchObject({ outcome: 'network-error' });
	});
});
