import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { composeAnswerSchema } from '../mail-service';
import { ComposeFlow } from './compose.svelte';

const people = [
	{ id: 'u1', email: 'ana@site.test', firstName: 'Ana', lastName: 'Smith', organisationUserId: 'ou-1' },
	{ id: 'u2', email: 'ben@site.test', firstName: 'Ben', lastName: 'Lee', organisationUserId: 'ou-2' },
	{ id: 'u3', email: 'cat@other.test', firstName: 'Cat', lastName: 'Ng', organisationUserId: 'ou-3' }
];

function data(over: Record<string, unknown> = {}) {
	return composeAnswerSchema.parse({
		form: { mailType: '', to: [], cc: [], subject: '', body: '', customFields: {}, attachments: [] },
		mailTypes: [{ id: 't1', name: 'RFI' }],
		mailStatuses: [{ id: 's1', name: 'Open' }],
		usersByOrg: [{ id: 'o1', name: 'Builder', users: people }],
		distributionGroups: [{ id: 'g1', name: 'Consultants', memberCount: 2 }],
		mailSignatures: [
			{ id: 'sig-1', name: 'Full', content: '<p>Ana Smith</p>', isDefaultNew: true },
			{ id: 'sig-2', name: 'Short', content: '<p>A.</p>', isDefaultReply: true }
		],
		...over
	});
}

function flowWith(over: Record<string, unknown> = {}, query: Record<string, string> = {}) {
	const notifier = { success: vi.fn(), error: vi.fn() };
	const go = vi.fn();
	const members = vi.fn(async () => ({
		ok: true as const,
		status: 200,
		value: [
			{ organisationUserId: 'ou-3', user: { email: 'cat@other.test' } },
			{ organisationUserId: 'ou-1', user: { email: 'ana@site.test' } }
		]
	}));
	const upload = vi.fn(async (_file: unknown, key: string) => ({ key }));
	const flow = new ComposeFlow({ scope: { organisationId: 'o1', projectId: 'p1' }, query, data: data(over), go, notifier, members, upload });
	return { flow, notifier, go, members, upload };
}

describe('compose recipients', () => {
	it('puts the chosen people first, then group members once each, fetching a group once', async () => {
		const { flow, members } = flowWith();
		flow.togglePerson('to', people[0]!);
		await flow.toggleGroup('to', 'g1');
		expect(flow.form.to).toEqual(['ana@site.test|ou-1', 'cat@other.test|ou-3']);
		await flow.toggleGroup('cc', 'g1');
		expect(members).toHaveBeenCalledOnce();
		await flow.toggleGroup('to', 'g1');
		expect(flow.form.to).toEqual(['ana@site.test|ou-1']);
	});

	it('matches entries of a reply to people by organisation user, then e-mail', () => {
		const { flow } = flowWith({ form: { to: ['old@site.test|ou-2', 'CAT@other.test|gone'], cc: [] } }, { reply: 'm0' });
		expect(flow.form.to).toEqual(['ben@site.test|ou-2', 'cat@other.test|ou-3']);
	});
});

describe('compose signatures', () => {
	it.each([
		[{}, '<p></p><p data-mail-signature="sig1" hidden></p><p>Ana Smith</p><p data-mail-signature="sig1" hidden></p>'],
		[{ reply: 'm0' }, '<p></p><p data-mail-signature="sig2" hidden></p><p>A.</p><p data-mail-signature="sig2" hidden></p>'],
		[{ edit: 'd1' }, '']
	])('starts %j with the default signature of its kind', (query, body) => {
		const { flow } = flowWith({}, query);
		expect(flow.form.body).toBe(body);
	});
});

describe('sending and saving', () => {
	const ready = (flow: ComposeFlow) => {
		flow.form.mailType = 't1';
		flow.togglePerson('to', people[1]!);
		flow.form.subject = 'Level 3 slab';
	};

	it('refuses an incomplete mail without sending, with the first message', async () => {
		const { sent } = fakeService({ status: 200, body: { success: true } });
		const { flow, notifier } = flowWith();
		expect(await flow.submit('send')).toBe(false);
		expect(sent).toEqual([]);
		expect(notifier.error).toHaveBeenCalledWith('Please select a mail type');
		expect(flow.errors).toMatchObject({ to: 'At least one recipient is required', subject: 'Subject is required' });
	});

	it('saves a draft in place, then sends it as the same draft and follows the answer', async () => {
		const { sent } = fakeService(
			{ status: 200, body: { success: true, message: 'Draft saved successfully', mailId: 'd9' } },
			{ status: 200, body: { success: true, message: 'Mail sent successfully', mailId: 'd9', redirectTo: '/o1/p1/mail/d9' } }
		);
		const { flow, notifier, go } = flowWith();
		ready(flow);
		expect(flow.changed).toBe(true);
		expect(await flow.submit('draft')).toBe(true);
		expect(flow.changed).toBe(false);
		expect(flow.editId).toBe('d9');
		expect(await flow.submit('send')).toBe(true);
		expect(sent.map((request) => request.path)).toEqual(['/api/projects/p1/mail?action=draft', '/api/projects/p1/mail?action=send&edit=d9']);
		expect(sent[1]!.body).toMatchObject({ to: ['ben@site.test|ou-2'], subject: 'Level 3 slab', mailId: 'd9', isDraft: false });
		expect(notifier.success.mock.calls).toEqual([['Draft saved successfully'], ['Mail sent successfully']]);
		expect(go).toHaveBeenCalledWith('/o1/p1/mail/d9');
	});

	it.each([
		['the service refuses', { status: 400, body: { success: false, error: 'Subject is required', errors: { subject: 'Subject is required' } } }, 'Subject is required'],
		['the service cannot be reached', 'unreachable' as const, 'Failed to submit form. Please try again.']
	])('keeps the form when %s', async (_case, answer, message) => {
		fakeService(answer);
		const { flow, notifier, go } = flowWith();
		ready(flow);
		expect(await flow.submit('send')).toBe(false);
		expect(notifier.error).toHaveBeenCalledWith(message);
		expect(flow.form.subject).toBe('Level 3 slab');
		expect(go).not.toHaveBeenCalled();
	});

	it('autosaves only a qualifying changed form', async () => {
		const { sent } = fakeService({ status: 200, body: { success: true, mailId: 'd5' } });
		const { flow } = flowWith({ mailSignatures: [] });
		ready(flow);
		await flow.autosaveTick();
		expect(sent).toEqual([]);
		flow.form.body = '<p>Please confirm.</p>';
		await flow.autosaveTick();
		expect(sent.map((request) => request.path)).toEqual(['/api/projects/p1/mail?action=draft']);
		await flow.autosaveTick();
		expect(sent).toHaveLength(1);
		flow.autosave = false;
		flow.form.body = '<p>Changed.</p>';
		await flow.autosaveTick();
		expect(sent).toHaveLength(1);
	});
});

describe('leaving compose', () => {
	it('discards only the uploads no saved draft refers to', async () => {
		const { sent } = fakeService({ status: 200, body: { success: true, mailId: 'd1' } });
		const { flow } = flowWith();
		await flow.attachFile(new File(['a'], 'a.pdf', { type: 'application/pdf' }));
		const kept = flow.form.attachments![0]!;
		await flow.submit('draft');
		await flow.attachFile(new File(['b'], 'b.pdf', { type: 'application/pdf' }));
		const dropped = flow.form.attachments![1]!;
		await flow.leave();
		const discard = sent.at(-1)!;
		expect(discard.path).toBe('/api/projects/p1/mail/discard-uploads');
		expect(discard.body).toEqual({ keys: [dropped.attachmentType === 'local' ? dropped.key : ''] });
		expect(kept.attachmentType === 'local' && kept.key.startsWith('mail-attachments/')).toBe(true);
	});

	it('discards nothing after sending', async () => {
		const { sent } = fakeService({ status: 200, body: { success: true, redirectTo: '/o1/p1/mail/m1' } });
		const { flow } = flowWith();
		flow.form.mailType = 't1';
		flow.togglePerson('to', people[0]!);
		flow.form.subject = 'With file';
		await flow.attachFile(new File(['a'], 'a.pdf', { type: 'application/pdf' }));
		await flow.submit('send');
		await flow.leave();
		expect(sent.map((request) => request.path)).toEqual(['/api/projects/p1/mail?action=send']);
	});
});

describe('the leave guard', () => {
	it.each([
		['a new mail with its default signature', {}, {}],
		['a transmittal of documents', { form: { attachments: [{ attachmentType: 'document-reference', name: 'Document: A-101', referenceId: 'd1' }] } }, { documents: 'd1' }],
		['a reply already addressed', { form: { to: ['ana@site.test|ou-1'], subject: 'RE: Slab' } }, { reply: 'm1' }]
	])('lets %s be left untouched without asking, and asks once changed', (_case, over, query) => {
		const { flow } = flowWith(over, query);
		expect(flow.changed).toBe(false);
		flow.form.subject = `${flow.form.subject} (edited)`;
		expect(flow.changed).toBe(true);
	});
});

describe('the compose page data', () => {
	it('reads the answer, which carries no success field', async () => {
		const { loadCompose } = await import('../mail-service');
		const { sent } = fakeService({ status: 200, body: { form: { subject: 'RE: Slab', to: ['ana@site.test|ou-1'] }, mailTypes: [{ id: 't1', name: 'RFI' }] } });
		const result = await loadCompose({ organisationId: 'o1', projectId: 'p1' }, { reply: 'm1' });
		expect(sent.map((request) => request.path)).toEqual(['/api/project/o1/p1/mail/create?reply=m1']);
		expect(result.ok && [result.value.form.subject, result.value.mailTypes.map((type) => type.name)]).toEqual(['RE: Slab', ['RFI']]);
	});

	it('says so when the mail cannot be read', async () => {
		const { loadCompose } = await import('../mail-service');
		fakeService({ status: 404, body: { success: false, error: 'Mail not found' } });
		const result = await loadCompose({ organisationId: 'o1', projectId: 'p1' }, { edit: 'x' });
		expect(result.ok).toBe(false);
	});
});
