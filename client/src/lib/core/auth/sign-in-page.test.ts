import { describe, expect, it } from 'vitest';
import { LINK_ERROR_MESSAGES, signInHeading, signInPageOptions } from './sign-in-page';

describe('signInPageOptions', () => {
	it.each([
		['', { mode: 'login', demo: false, returnTo: '/' }],
		['mode=signup', { mode: 'signup', demo: false, returnTo: '/' }],
		['mode=other', { mode: 'login', demo: false, returnTo: '/' }],
		['demo', { mode: 'login', demo: true, returnTo: '/demo' }],
		['demo=1&mode=signup', { mode: 'signup', demo: true, returnTo: '/demo' }],
		['demo=false', { mode: 'login', demo: false, returnTo: '/' }],
		['returnTo=%2Forg-1%2Fdashboard', { mode: 'login', demo: false, returnTo: '/org-1/dashboard' }],
		['demo&returnTo=%2Fprojects', { mode: 'login', demo: true, returnTo: '/projects' }],
		['returnTo=%2F%2Fevil.com', { mode: 'login', demo: false, returnTo: '/' }]
	])('reads %j', (query, expected) => {
		expect(signInPageOptions(new URLSearchParams(query))).toMatchObject(expected);
	});

	it.each(Object.keys(LINK_ERROR_MESSAGES))('turns the error code %s into its own sentence', (code) => {
		const shown = signInPageOptions(new URLSearchParams({ error: code })).linkError;
		expect(shown).toBe(LINK_ERROR_MESSAGES[code]);
		expect(shown).not.toContain(code);
	});

	it.each([
		['an unknown code', 'error=access_denied', 'Sign-in failed. Please try again.'],
		['a prototype key', 'error=toString', 'Sign-in failed. Please try again.'],
		['no code', '', null]
	])('shows %s as %j', (_case, query, expected) => {
		expect(signInPageOptions(new URLSearchParams(query)).linkError).toBe(expected);
	});
});

describe('signInHeading', () => {
	it.each([
		['login', false, 'Log in to your account'],
		['signup', false, 'Create an account'],
		['login', true, 'Log in to start your demo'],
		['signup', true, 'Create your demo account']
	] as const)('%s (demo %s)', (mode, demo, heading) => {
		expect(signInHeading(mode, demo)).toBe(heading);
	});
});
