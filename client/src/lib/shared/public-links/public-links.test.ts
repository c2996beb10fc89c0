import { describe, expect, it } from 'vitest';
import { absoluteLink, organisationPortalLink, projectPageLink, projectPortalLink } from './public-links';

describe('public links', () => {
	it.each([
		['organisation portal', organisationPortalLink('https://localhost:8443/', '12'), 'https://localhost:8443/12-p/'],
		['project portal', projectPortalLink('https://localhost:8443', '12', '34'), 'https://localhost:8443/12-p/34/'],
		[
			'a register of the project family',
			projectPortalLink('https://a.test', '12', '34', 'permits', 'register'),
			'https://a.test/12-p/34/permits/register'
		],
		[
			'ids that are not plain stay one segment each',
			projectPortalLink('https://a.test', 'o/../x', 'p?q#r', 'equipment', 'e 1'),
			'https://a.test/o%2F..%2Fx-p/p%3Fq%23r/equipment/e%201'
		],
		['a signed-in project page', projectPageLink('https://a.test//', '1', '2', 'documents', '9'), 'https://a.test/1/2/documents/9'],
		['a bare path joins with one slash', absoluteLink('https://a.test/', '/qr/5'), 'https://a.test/qr/5']
	])('%s', (_name, link, expected) => {
		expect(link).toBe(expected);
	});
});
