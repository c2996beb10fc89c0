import { describe, expect, it } from 'vitest';
import {
	applySignature,
	attachmentSize,
	autosaveEligible,
	emptyForm,
	formErrors,
	formSnapshot,
	isChanged,
	matchRecipient,
	mergeRecipients,
	missingCustomFields,
	orphanUploads,
	referenceAttachmentOf,
	stripSignature,
	withAttachments,
	type MailAttachment,
	type MailForm
} from './mail-form';

const valid = (over: Partial<MailForm> = {}): MailForm => ({
	...emptyForm(),
	mailType: 'type-1',
	to: ['ana@site.test|ou-1'],
	subject: 'Façade RFI',
	...over
});

describe('the mail form', () => {
	it.each<[string, Partial<MailForm>, Partial<Record<string, string>>]>([
		['a complete form', {}, {}],
		['no type', { mailType: '' }, { mailType: 'Please select a mail type' }],
		['no recipient', { to: [] }, { to: 'At least one recipient is required' }],
		['a recipient without its organisation user', { to: ['ana@site.test'] }, { to: 'Each recipient must be "{email}|{organisationUserId}"' }],
		['a blank subject', { subject: '   ' }, { subject: 'Subject is required' }],
		['a subject of 200 characters', { subject: 'x'.repeat(200) }, {}],
		['a subject of 201 characters', { subject: 'x'.repeat(201) }, { subject: 'Subject cannot exceed 200 characters' }],
		['a response day', { responseDate: '2025-03-05' }, {}],
		['a response date-time', { responseDate: '2025-03-05T10:00' }, {}],
		['a response date-time with zone', { responseDate: '2025-03-05T10:00:00.000Z' }, {}],
		['a day-first date', { responseDate: '05/03/2025' }, { responseDate: 'Invalid date format. Must be YYYY-MM-DD or ISO8601' }],
		['a day that does not exist', { responseDate: '2025-02-30' }, { responseDate: 'Invalid date format. Must be YYYY-MM-DD or ISO8601' }],
		['everything missing', { mailType: '', to: [], subject: '' }, { mailType: 'Please select a mail type', to: 'At least one recipient is required', subject: 'Subject is required' }]
	])('%s', (_case, over, expected) => {
		expect(formErrors(valid(over))).toEqual(expected);
	});

	it('names the required custom fields left blank', () => {
		const fields = [
			{ id: 'f1', name: 'Discipline', required: true },
			{ id: 'f2', name: 'Zone', required: false },
			{ id: 'f3', name: 'Level', required: true }
		];
		expect(missingCustomFields(fields, { f1: ' ', f3: '4' })).toEqual({ f1: 'Discipline is required' });
	});
});

describe('recipients', () => {
	const group = (...members: [string, string][]) => members.map(([email, organisationUserId]) => ({ organisationUserId, user: { email } }));

	it.each<[string, string[], ReturnType<typeof group>[], string[]]>([
		['people only, in order', ['b@x.test|2', 'a@x.test|1'], [], ['b@x.test|2', 'a@x.test|1']],
		['a group member also chosen directly comes once', ['a@x.test|1'], [group(['c@x.test', '3'], ['a@x.test', '1'])], ['a@x.test|1', 'c@x.test|3']],
		['two groups sharing a member', [], [group(['c@x.test', '3']), group(['d@x.test', '4'], ['c@x.test', '3'])], ['c@x.test|3', 'd@x.test|4']],
		['the same person twice', ['a@x.test|1', 'a@x.test|1'], [], ['a@x.test|1']],
		['an empty group', ['a@x.test|1'], [group()], ['a@x.test|1']]
	])('%s', (_case, people, groups, expected) => {
		expect(mergeRecipients(people, groups)).toEqual(expected);
	});

	const people = [
		{ id: 'u1', email: 'ana@site.test', organisationUserId: 'ou-1' },
		{ id: 'u2', email: 'ben@site.test', organisationUserId: 'ou-2' }
	];
	it.each([
		['by organisation user first', 'old@site.test|ou-2', 'u2'],
		['by e-mail when the organisation user is unknown', 'ANA@site.test|ou-9', 'u1'],
		['by e-mail alone', 'ben@site.test', 'u2'],
		['nobody', 'zed@site.test|ou-9', null]
	])('matches %s', (_case, entry, expected) => {
		expect(matchRecipient(entry, people)?.id ?? null).toBe(expected);
	});
});

describe('leaving and the periodic save', () => {
	it.each<[string, Partial<MailForm>, boolean]>([
		['an empty form', {}, false],
		['only empty paragraphs', { body: '<p></p><p> </p>' }, false],
		['a type', { mailType: 't' }, true],
		['a cc recipient', { cc: ['a@x.test|1'] }, true],
		['a subject', { subject: 'S' }, true],
		['a response date', { responseDate: '2025-01-01' }, true],
		['a status', { status: 's1' }, true],
		['message text', { body: '<p>Hello</p>' }, true],
		['an attachment', { attachments: [{ attachmentType: 'document-reference', name: 'Document: A', referenceId: 'd1' }] }, true]
	])('with %s the form counts as changed: %s', (_case, over, expected) => {
		const form = { ...emptyForm(), ...over };
		expect(isChanged(form, formSnapshot(emptyForm()))).toBe(expected);
	});

	it('counts as unchanged once what it holds was saved', () => {
		const form = valid({ body: '<p>Hi</p>' });
		const saved = formSnapshot(form);
		expect(isChanged(form, saved)).toBe(false);
		expect(isChanged({ ...form, subject: 'Other' }, saved)).toBe(true);
	});

	it.each<[string, Partial<MailForm>, boolean]>([
		['type, to and subject only', {}, false],
		['with a cc recipient', { cc: ['b@x.test|2'] }, true],
		['with a response date', { responseDate: '2025-01-01' }, true],
		['with a status', { status: 's' }, true],
		['with message text', { body: '<p>x</p>' }, true],
		['with only markup', { body: '<p><br></p>' }, false],
		['with an attachment', { attachments: [{ attachmentType: 'local', name: 'a.pdf', size: 1, type: 'application/pdf', key: 'mail-attachments/a.pdf' }] }, true],
		['without a subject', { subject: ' ', body: '<p>x</p>' }, false],
		['without a to recipient', { to: [], cc: ['b@x.test|2'] }, false],
		['without a type', { mailType: '', body: '<p>x</p>' }, false]
	])('autosave %s: %s', (_case, over, expected) => {
		expect(autosaveEligible(valid(over))).toBe(expected);
	});
});

describe('signatures', () => {
	const first = { id: 'aaaa-1111', content: '<p>Ana Smith</p><p>Site Manager</p>' };
	const second = { id: 'bbbb-2222', content: '<p>Ben</p>' };

	it('appends a signature after an empty paragraph between two hidden markers with the id without hyphens', () => {
		expect(applySignature('<p>Hello</p>', first)).toBe(
			'<p>Hello</p><p></p><p data-mail-signature="aaaa1111" hidden></p><p>Ana Smith</p><p>Site Manager</p><p data-mail-signature="aaaa1111" hidden></p>'
		);
	});

	it('replaces the first signature with the second rather than adding one', () => {
		const once = applySignature('<p>Hello</p>', first);
		const twice = applySignature(once, second);
		expect(twice).toBe('<p>Hello</p><p></p><p data-mail-signature="bbbb2222" hidden></p><p>Ben</p><p data-mail-signature="bbbb2222" hidden></p>');
		expect(applySignature(twice, second)).toBe(twice);
	});

	it.each([
		['markers as the editor writes them (attributes reordered)', '<p>Hi</p><p></p><p hidden="" data-mail-signature="aaaa1111"></p><p>Ana</p><p hidden="" data-mail-signature="aaaa1111"></p><p>PS</p>', '<p>Hi</p><p>PS</p>'],
		['a lone start marker takes the rest', '<p>Hi</p><p data-mail-signature="aaaa1111" hidden></p><p>Ana</p>', '<p>Hi</p>'],
		['no signature', '<p>Hi</p><p></p>', '<p>Hi</p><p></p>']
	])('removes %s', (_case, body, expected) => {
		expect(stripSignature(body)).toBe(expected);
	});
});

describe('attachments', () => {
	it.each([
		['a document keeps its size', { referenceType: 'document', referenceId: 'd1', fileName: 'A-101.pdf', fileSize: 2048 }, { attachmentType: 'document-reference', name: 'Document: A-101.pdf', referenceId: 'd1', size: 2048 }],
		['a project photo is a "Photo"', { referenceType: 'project-photo', referenceId: 'p1', fileName: 'slab.jpg', fileSize: 10 }, { attachmentType: 'photo-reference', name: 'Photo: slab.jpg', referenceId: 'p1' }],
		['a method statement', { referenceType: 'method_statement', referenceId: 'm1', fileName: 'Lifting' }, { attachmentType: 'method-statement-reference', name: 'Method statement: Lifting', referenceId: 'm1' }],
		['another mail', { referenceType: 'mail', referenceId: 'x1', fileName: 'RFI-0004' }, { attachmentType: 'mail-reference', name: 'Mail: RFI-0004', referenceId: 'x1' }]
	])('%s', (_case, reference, expected) => {
		expect(referenceAttachmentOf(reference)).toEqual(expected);
	});

	it('refuses a kind it does not know', () => {
		expect(referenceAttachmentOf({ referenceType: 'spaceship', referenceId: '1', fileName: 'x' })).toBeNull();
	});

	it('adds each record and file once', () => {
		const doc: MailAttachment = { attachmentType: 'document-reference', name: 'Document: A', referenceId: 'd1' };
		const file: MailAttachment = { attachmentType: 'local', name: 'a.pdf', size: 1, type: 'application/pdf', key: 'mail-attachments/k1.pdf' };
		expect(withAttachments([doc], [doc, file, file])).toEqual([doc, file]);
	});

	it.each([
		[0, '0KB'],
		[1536, '2KB'],
		[1024 * 1024 - 1, '1024KB'],
		[1024 * 1024, '1.00MB'],
		[5.5 * 1024 * 1024, '5.50MB']
	])('shows %d bytes as %s', (bytes, expected) => {
		expect(attachmentSize(bytes)).toBe(expected);
	});

	it('deletes on leaving only the uploads no saved mail refers to', () => {
		const saved: MailAttachment[] = [{ attachmentType: 'local', name: 'a.pdf', size: 1, type: 'application/pdf', key: 'mail-attachments/a.pdf' }];
		expect(orphanUploads(['mail-attachments/a.pdf', 'mail-attachments/b.pdf'], saved)).toEqual(['mail-attachments/b.pdf']);
	});
});
