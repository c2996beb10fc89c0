import { describe, expect, it } from 'vitest';
import {
	attachmentDownloadPath,
	attachmentGroups,
	changerName,
	composeHref,
	contentText,
	nameTone,
	recipientsMatch,
	statusOptions,
	styleTone,
	zipName
} from './mail-data';

const scope = { organisationId: 'org 1', projectId: 'p1' };

describe('mail addresses', () => {
	it.each([
		[{}, '/org%201/p1/mail/create'],
		[{ reply: 'm1' }, '/org%201/p1/mail/create?reply=m1'],
		[{ documents: 'd1,d2', type: 't' }, '/org%201/p1/mail/create?documents=d1%2Cd2&type=t']
	])('compose with %j', (query, expected) => {
		expect(composeHref(scope, query)).toBe(expected);
	});

	it.each([
		['mail-attachments/abc.pdf', '/api/files/mail-attachments/abc.pdf'],
		['mail-attachments/a b#.pdf', '/api/files/mail-attachments/a%20b%23.pdf'],
		['documents/x/y.pdf', '/api/files/storage/documents/x/y.pdf']
	])('downloads %s from %s', (key, expected) => {
		expect(attachmentDownloadPath(key)).toBe(expected);
	});
});

describe('register rules', () => {
	it('searches subject and message text together', () => {
		expect(contentText({ subject: 'RFI Level 3', body: '<p>Slab <b>edge</b></p>', bodyText: null })).toBe('rfi level 3\n slab edge ');
	});

	const row = {
		recipients: [
			{ name: 'Ana Smith', email: 'ana@site.test', organisation: 'A', type: 'to' as const },
			{ name: '', email: 'ben@site.test', organisation: 'B', type: 'cc' as const }
		]
	};
	it.each<[unknown, boolean]>([
		[undefined, true],
		[[], true],
		[['Ana Smith'], true],
		[['ben@site.test'], true],
		[['Zed'], false],
		['smi', true],
		['BEN@', true],
		['zed', false]
	])('recipients filter %j matches: %s', (filter, expected) => {
		expect(recipientsMatch(row, filter)).toBe(expected);
	});

	it('offers the configured statuses, then N/A', () => {
		expect(statusOptions([{ name: 'Open' }, { name: 'Closed ' }, { name: 'Open' }])).toEqual(['Open', 'Closed', 'N/A']);
	});

	it.each([
		['destructive', 'danger'],
		['success', 'success'],
		['outline', 'warning'],
		[null, 'neutral'],
		['neon', 'neutral']
	])('style %s is %s', (style, tone) => {
		expect(styleTone(style)).toBe(tone);
	});

	it.each([
		['Open', 'info'],
		['On Hold', 'neutral'],
		['Under Review', 'warning'],
		['urgent', 'danger'],
		['Anything', 'neutral']
	])('draft status %s is %s', (name, tone) => {
		expect(nameTone(name)).toBe(tone);
	});

	it('counts attachments by group', () => {
		expect(
			attachmentGroups([{ attachmentType: 'document-reference' }, { attachmentType: 'document-reference' }, { attachmentType: 'local' }, { attachmentType: 'mail-reference' }, { attachmentType: 'permit-reference' }])
		).toEqual({ documents: 2, mail: 1, whiteboards: 0, files: 1, others: 1 });
	});
});

describe('names', () => {
	it.each([
		[{ firstName: 'Ana', lastName: 'Smith', email: 'a@x' }, 'Ana Smith'],
		[{ firstName: 'Ana', lastName: '', email: 'a@x' }, 'Ana'],
		[{ firstName: null, lastName: 'Smith', email: 'a@x' }, 'Smith'],
		[{ email: 'a@x' }, 'a@x']
	])('history names %j as %s', (person, expected) => {
		expect(changerName(person)).toBe(expected);
	});

	it.each([
		[{ mailNumber: 'RFI-0007', id: 'm1', subject: 'Level 3: slab / edge?' }, 'Attachments', '050325 RFI-0007 Level 3 slab edge - Attachments.zip'],
		[{ mailNumber: '', id: 'm1', subject: '../../etc' }, 'Documents', '050325 m1 .. .. etc - Documents.zip']
	] as const)('zip of %j', (mail, kind, expected) => {
		expect(zipName(new Date(2025, 2, 5), mail, kind)).toBe(expected);
	});
});

describe('mail in the attachment picker', () => {
	it('lists sent mail by number and subject, leaving drafts out', async () => {
		const { readMail } = await import('$lib/shared/attachments/sources');
		const list = readMail({
			success: true,
			inboxData: {
				items: [
					{ id: 'm1', mailNumber: 'RFI-0001', subject: 'Slab edge', mailType: { name: 'RFI' }, fromName: 'Ana', dateCreated: '2026-03-01T02:00:00Z' },
					{ id: 'm2', mailNumber: '', isDraft: true, subject: 'Unsent' },
					{ mailNumber: 'no id' }
				]
			}
		});
		expect(list.items.map((item) => [item.cells, item.reference])).toEqual([
			[['RFI-0001', 'Slab edge', 'RFI', 'Ana', '2026-03-01'], { referenceType: 'mail', referenceId: 'm1', fileName: 'RFI-0001 Slab edge' }]
		]);
	});
});

describe('the mail item answer', () => {
	it.each([
		['a name', 'Harbourside Construction'],
		['a record', { id: 'o1', name: 'Harbourside Construction', logoUrl: null }]
	])('reads the sender organisation given as %s', async (_case, organisation) => {
		const { itemAnswerSchema } = await import('./mail-service');
		const parsed = itemAnswerSchema.parse({
			success: true,
			mailItem: { id: 'm1', subject: 'S' },
			fromUser: { firstName: 'Ana', email: 'a@x.test', organisation, organisationLogoUrl: null }
		});
		expect(parsed.fromUser?.organisation?.name).toBe('Harbourside Construction');
	});
});
