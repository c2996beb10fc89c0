import { describe, expect, it, vi } from 'vitest';
import { FakeHttpBridge, stubDesktop } from '$test/fake-host';
import { sendContactForm } from './contact-forms';

const fields = { email: 'ada@build.test', subject: 'Crane booking', message: 'The board is stuck' };

function service(status: number, answer: unknown) {
	const bridge = new FakeHttpBridge({ status, chunks: [new TextEncoder().encode(JSON.stringify(answer))] });
	stubDesktop(bridge.invoke);
	return bridge;
}

describe('sendContactForm', () => {
	it('posts e-mail, subject and message to the form\'s operation', async () => {
		const bridge = service(200, { success: true });
		expect(await sendContactForm('referral', fields)).toEqual({ ok: true, message: 'Thank you for your help!' });
		const [start] = bridge.argsOf('http.fetch');
		expect(start).toMatchObject({ method: 'POST', url: 'https://service.test/api/referandearn' });
		const sent = JSON.parse(Buffer.from(String(start!.body), 'base64').toString());
		expect(sent).toEqual(fields);
	});

	it.each([
		['support', 200, { success: false, error: 'Mailbox full' }, 'Mailbox full'],
		['support', 500, {}, 'Failed to send support request'],
		['feedback', 200, { success: false }, 'Failed to send feedback']
	] as const)('%s failure (%i) shows %s', async (kind, status, answer, text) => {
		service(status, answer);
		expect(await sendContactForm(kind, fields)).toEqual({ ok: false, message: text });
	});

	it.each([
		['email', { ...fields, email: ' ' }],
		['subject', { ...fields, subject: '' }],
		['message', { ...fields, message: '  ' }]
	])('sends nothing without %s', async (_field, given) => {
		const bridge = service(200, { success: true });
		expect((await sendContactForm('feedback', given)).ok).toBe(false);
		expect(bridge.calls).toEqual([]);
	});

	it('reports a transport failure with the fixed text', async () => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		stubDesktop(async () => {
			throw new Error('offline');
		});
		expect(await sendContactForm('feedback', fields)).toEqual({ ok: false, message: 'Failed to send feedback' });
	});
});
