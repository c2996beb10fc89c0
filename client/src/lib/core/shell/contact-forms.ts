/**
 * The support, feedback and referral forms of the user menu: one form, three purposes.
 */
import { call, serviceAnswer } from '$lib/core/service';

export type ContactKind = 'support' | 'feedback' | 'referral';

export interface ContactFormText {
	title: string;
	description: string;
	path: string;
	subjectPlaceholder: string;
	messagePlaceholder: string;
	success: string;
	failure: string;
}

export const CONTACT_FORMS: Readonly<Record<ContactKind, ContactFormText>> = {
	support: {
		title: 'Support',
		description: 'Tell us what went wrong or what you need help with.',
		path: '/api/support',
		subjectPlaceholder: 'Brief description of your support request',
		messagePlaceholder: 'Detailed support request...',
		success: "We'll get back to you shortly!",
		failure: 'Failed to send support request'
	},
	feedback: {
		title: 'Feedback',
		description: 'Tell us what works for you and what could be better.',
		path: '/api/feedback',
		subjectPlaceholder: 'Brief description of your feedback',
		messagePlaceholder: 'Detailed feedback...',
		success: 'Thank you for your feedback!',
		failure: 'Failed to send feedback'
	},
	referral: {
		title: 'Refer & Earn',
		description: 'Know a builder or trade who would use Mavoli? Tell us who to contact.',
		path: '/api/referandearn',
		subjectPlaceholder: 'Who are you referring?',
		messagePlaceholder: 'Their details and how you know them...',
		success: 'Thank you for your help!',
		failure: 'Failed to send referral'
	}
};

/** How long the thank-you stays before the dialog closes itself. */
export const CONTACT_CLOSE_DELAY_MS = 2000;

export interface ContactFields {
	email: string;
	subject: string;
	message: string;
}

export type ContactResult = { ok: true; message: string } | { ok: false; message: string };

export function missingContactField(fields: ContactFields): string | null {
	if (!fields.email.trim()) return 'Your account has no e-mail address to reply to';
	if (!fields.subject.trim()) return 'Subject is required';
	if (!fields.message.trim()) return 'Message is required';
	return null;
}

export async function sendContactForm(kind: ContactKind, fields: ContactFields): Promise<ContactResult> {
	const form = CONTACT_FORMS[kind];
	const missing = missingContactField(fields);
	if (missing) return { ok: false, message: missing };
	const sent = await call(form.path, serviceAnswer, {
		method: 'POST',
		json: { email: fields.email.trim(), subject: fields.subject.trim(), message: fields.message.trim() },
		failure: form.failure
	});
	return sent.ok ? { ok: true, message: form.success } : { ok: false, message: sent.error };
}
