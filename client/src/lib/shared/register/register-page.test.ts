import { describe, expect, it } from 'vitest';
import { publicRegisterUrl } from './register-page';

describe('the public register address', () => {
	const register = { organisationId: 'org1', projectId: 'prj9', projectName: 'Tower', tool: 'sds', title: 'SDS Register' };

	it.each([
		['https://platform.example', 'https://platform.example/org1-p/prj9/sds/register'],
		['https://platform.example/', 'https://platform.example/org1-p/prj9/sds/register']
	])('from %s', (base, expected) => {
		expect(publicRegisterUrl(base, register)).toBe(expected);
	});

	it('keeps odd ids inside their own path segment', () => {
		expect(publicRegisterUrl('https://x', { ...register, projectId: '../a?b' })).toBe('https://x/org1-p/..%2Fa%3Fb/sds/register');
	});
});
