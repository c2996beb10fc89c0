import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import type { PersonalDocument, PreferencesData, ProfileData } from './account-data';
import { PRIMARY_ORGANISATION_REFUSAL, ProfileFlow } from './profile.svelte';
import { PreferencesFlow } from './preferences.svelte';
import { PersonalDocumentsFlow } from './personal-documents.svelte';
import { SecurityFlow } from './security.svelte';
import { EMAIL_MISMATCH } from './account-rules';

const OK = { status: 200, body: { success: true } };

function notifier() {
	return { success: vi.fn(), error: vi.fn() };
}

const PROFILE: ProfileData = {
	user: { id: 'u1', email: 'sarah@harbourside.example', firstName: 'Sarah', lastName: 'Mitchell', jobTitle: null, phoneNumber: null, dateOfBirth: null },
	userOrganisations: [
		{ organisationId: 'o1', organisation: { id: 'o1', name: 'Harbourside' }, role: 'Administrator', isActive: true },
		{ organisationId: 'o2', organisation: { id: 'o2', name: 'Kestrel' }, role: 'Member', isActive: false }
	],
	availableOrganisations: []
};

function profileFlow() {
	const notify = notifier();
	const effects = { reload: vi.fn(async () => {}), accountDeleted: vi.fn(async () => {}) };
	return { flow: new ProfileFlow(PROFILE, effects, notify), notify, effects };
}

describe('ProfileFlow', () => {
	it('saves the profile as the service takes it and shows the service\'s field message', async () => {
		const service = fakeService(OK, { status: 400, body: { success: false, error: 'Phone number must be at least 10 characters.', form: { errors: { phoneNumber: ['Phone number must be at least 10 characters.'] } } } });
		const { flow, notify } = profileFlow();
		flow.form.values.jobTitle = ' Director ';
		flow.form.values.dateOfBirth = '14 Mar 1985';
		expect(await flow.save()).toBe(true);
		expect(service.sent[0]).toEqual({
			method: 'POST',
			path: '/api/settings/profile',
			body: { firstName: 'Sarah', lastName: 'Mitchell', jobTitle: 'Director', phoneNumber: '', dateOfBirth: '1985-03-14' }
		});
		expect(notify.success).toHaveBeenCalledWith('Profile updated successfully');

		flow.form.values.phoneNumber = '0412345678';
		expect(await flow.save()).toBe(false);
		expect(flow.form.error('phoneNumber')).toBe('Phone number must be at least 10 characters.');
		expect(flow.form.values.phoneNumber).toBe('0412345678');
	});

	it('sends nothing for a profile that breaks a rule', async () => {
		const service = fakeService(OK);
		const { flow } = profileFlow();
		flow.form.values.firstName = 'S';
		expect(await flow.save()).toBe(false);
		expect(service.sent).toEqual([]);
	});

	it('refuses to leave the primary organisation without a request, and leaves another', async () => {
		const service = fakeService({ status: 200, body: { success: true, message: 'Successfully left organisation' } });
		const { flow, notify, effects } = profileFlow();
		flow.askToLeave(PROFILE.userOrganisations[0]!);
		expect(flow.leaving.open).toBe(false);
		expect(notify.error).toHaveBeenCalledWith(PRIMARY_ORGANISATION_REFUSAL);

		flow.askToLeave(PROFILE.userOrganisations[1]!);
		expect(await flow.leave()).toBe(true);
		expect(service.sent).toEqual([{ method: 'POST', path: '/api/settings/profile/organisation/leave', body: { organisationId: 'o2' } }]);
		expect(effects.reload).toHaveBeenCalled();
	});

	it('changes the primary organisation of the signed-in user only', async () => {
		const service = fakeService({ status: 200, body: { success: true, organisations: [{ id: 'o1', name: 'Harbourside' }, { id: 'o2', name: 'Kestrel' }] } }, OK);
		const { flow, notify } = profileFlow();
		await flow.openOrganisationChange('o1');
		expect(flow.organisationChoices.map((organisation) => organisation.name)).toEqual(['Harbourside', 'Kestrel']);
		flow.chosenOrganisation = 'o2';
		expect(await flow.changeOrganisation()).toBe(true);
		expect(service.sent[1]).toEqual({ method: 'PATCH', path: '/api/users/u1/organisation', body: { organisationId: 'o2' } });
		expect(notify.success).toHaveBeenCalledWith('Organisation updated successfully');
	});

	it.each(['Sarah@harbourside.example', 'sarah@other.example', ''])('does not delete the account for "%s"', async (typed) => {
		const service = fakeService(OK);
		const { flow, notify, effects } = profileFlow();
		flow.deleting.show(true);
		expect(await flow.deleteAccount(typed)).toBe(false);
		expect(service.sent).toEqual([]);
		expect(notify.error).toHaveBeenCalledWith(EMAIL_MISMATCH);
		expect(effects.accountDeleted).not.toHaveBeenCalled();
	});

	it('deletes the account with the address typed exactly, and shows the service\'s refusal', async () => {
		fakeService({ status: 409, body: { success: false, error: 'You are the only administrator of Harbourside.' } });
		const first = profileFlow();
		first.flow.deleting.show(true);
		expect(await first.flow.deleteAccount('sarah@harbourside.example')).toBe(false);
		expect(first.notify.error).toHaveBeenCalledWith('You are the only administrator of Harbourside.');
		expect(first.flow.deleting.open).toBe(true);

		const service = fakeService(OK);
		const second = profileFlow();
		second.flow.deleting.show(true);
		expect(await second.flow.deleteAccount('sarah@harbourside.example')).toBe(true);
		expect(service.sent).toEqual([{ method: 'DELETE', path: '/api/settings/account/delete', body: { email: 'sarah@harbourside.example' } }]);
		expect(second.effects.accountDeleted).toHaveBeenCalled();
	});

	it('changes the address in two steps and keeps the step when the code is refused', async () => {
		const service = fakeService(OK, { status: 400, body: { success: false, error: 'Invalid OTP' } }, OK);
		const { flow, notify, effects } = profileFlow();
		flow.newEmail = ' new@harbourside.example ';
		expect(await flow.emailChange.requestCode()).toBe(true);
		expect(flow.emailChange.step).toBe('code');
		flow.emailChange.code = '123 456';
		expect(await flow.emailChange.confirm()).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Invalid OTP');
		expect(flow.emailChange.step).toBe('code');
		expect(await flow.emailChange.confirm()).toBe(true);
		expect(service.sent.map((request) => [request.path, request.body])).toEqual([
			['/api/auth/change-email', { email: 'new@harbourside.example' }],
			['/api/auth/change-email/verify', { email: 'new@harbourside.example', otp: '123456' }],
			['/api/auth/change-email/verify', { email: 'new@harbourside.example', otp: '123456' }]
		]);
		expect(notify.success).toHaveBeenCalledWith('Email changed successfully');
		expect(effects.reload).toHaveBeenCalledTimes(1);
	});
});

describe('SecurityFlow', () => {
	function securityFlow(opened = true) {
		const notify = notifier();
		const effects = { reload: vi.fn(async () => {}), openProviderPage: vi.fn(async () => opened) };
		return { flow: new SecurityFlow(effects, notify), notify, effects };
	}

	it('asks for a code only for a valid new password typed twice alike', async () => {
		const service = fakeService(OK);
		const { flow } = securityFlow();
		flow.password.values.password = 'New-Pass-1';
		flow.password.values.confirmPassword = 'New-Pass-2';
		expect(await flow.sendPasswordCode()).toBe(false);
		expect(flow.password.error('confirmPassword')).toBe('Passwords do not match');
		expect(service.sent).toEqual([]);
	});

	it('changes the password with the code and clears the dialog afterwards', async () => {
		const service = fakeService(OK, OK);
		const { flow, notify } = securityFlow();
		flow.password.values.password = 'New-Pass-1';
		flow.password.values.confirmPassword = 'New-Pass-1';
		expect(await flow.sendPasswordCode()).toBe(true);
		expect(notify.success).toHaveBeenCalledWith('OTP sent to your email address');
		flow.passwordChange.code = '654321';
		expect(await flow.passwordChange.confirm()).toBe(true);
		expect(service.sent).toEqual([
			{ method: 'POST', path: '/api/auth/change-password', body: undefined },
			{ method: 'POST', path: '/api/auth/change-password/verify', body: { password: 'New-Pass-1', otp: '654321' } }
		]);
		expect(notify.success).toHaveBeenCalledWith('Password changed successfully');
		expect([flow.password.values.password, flow.passwordChange.step]).toEqual(['', 'request']);
	});

	it('links a provider through a one-time ticket opened outside the window', async () => {
		const service = fakeService({ status: 200, body: { success: true, url: '/auth/google?returnTo=%2Fsettings%2Faccount%2Fsecurity&link=abc' } });
		const { flow, effects } = securityFlow();
		expect(await flow.link('google')).toBe(true);
		expect(service.sent).toEqual([{ method: 'POST', path: '/api/auth/google/link', body: { returnTo: '/settings/account/security' } }]);
		expect(effects.openProviderPage).toHaveBeenCalledWith('https://service.test/auth/google?returnTo=%2Fsettings%2Faccount%2Fsecurity&link=abc');
		expect(flow.waitingForBrowser).toBe('google');
	});

	it('does not open an address the service did not give as a provider page', async () => {
		fakeService({ status: 200, body: { success: true, url: 'https://elsewhere.example/phish' } });
		const { flow, effects, notify } = securityFlow();
		expect(await flow.link('microsoft')).toBe(false);
		expect(effects.openProviderPage).not.toHaveBeenCalled();
		expect(notify.error).toHaveBeenCalledWith('Failed to link Microsoft account');
	});

	it('unlinks, with the service\'s refusal shown', async () => {
		fakeService({ status: 409, body: { success: false, message: 'Set a password first' } }, OK);
		const { flow, notify, effects } = securityFlow();
		expect(await flow.unlink('apple')).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Set a password first');
		expect(await flow.unlink('apple')).toBe(true);
		expect(notify.success).toHaveBeenCalledWith('Apple account unlinked successfully');
		expect(effects.reload).toHaveBeenCalledTimes(1);
	});
});

describe('PreferencesFlow', () => {
	const DATA: PreferencesData = {
		language: 'English',
		timezone: 'Australia/Sydney',
		communication: { transactionalEmails: true, marketingEmails: false, newsletterEmails: false, securityEmails: true, productUpdates: false }
	};

	function preferencesFlow() {
		const notify = notifier();
		const effects = { applyTheme: vi.fn(), currentTheme: () => 'light' as const };
		return { flow: new PreferencesFlow(DATA, effects, notify), notify, effects };
	}

	it('sends one switch at a time and turns it back when the service does not take it', async () => {
		const service = fakeService(
			{ status: 200, body: { success: true, preferences: { permits: { approved: false } } } },
			OK,
			{ status: 200, body: { success: false } },
			'unreachable'
		);
		const { flow, notify } = preferencesFlow();
		await flow.loadNotifications();
		expect([flow.isOn('permits', 'approved'), flow.isOn('permits', 'rejected')]).toEqual([false, true]);

		expect(await flow.toggle('permits', 'approved')).toBe(true);
		expect(flow.isOn('permits', 'approved')).toBe(true);
		expect(await flow.toggle('inspections', 'issueRaised')).toBe(false);
		expect(flow.isOn('inspections', 'issueRaised')).toBe(true);
		expect(await flow.toggle('permits', 'approved')).toBe(false);
		expect(flow.isOn('permits', 'approved')).toBe(true);
		expect(notify.error).toHaveBeenCalledTimes(2);
		expect(notify.error).toHaveBeenCalledWith('Failed to update notification preference');
		expect(service.sent.slice(1).map((request) => [request.method, request.body])).toEqual([
			['PATCH', { permits: { approved: true } }],
			['PATCH', { inspections: { issueRaised: false } }],
			['PATCH', { permits: { approved: false } }]
		]);
	});

	it('keeps the language and time zone chosen only when saved', async () => {
		const service = fakeService(OK, { status: 500, body: { success: false, error: 'Internal server error' } });
		const { flow, notify } = preferencesFlow();
		expect(await flow.setLanguage('German')).toBe(true);
		expect(await flow.setTimeZone('Europe/Berlin')).toBe(false);
		expect([flow.language, flow.timezone]).toEqual(['German', 'Australia/Sydney']);
		expect(notify.error).toHaveBeenCalledWith('Failed to update timezone preference');
		expect(service.sent.map((request) => [request.path, request.body])).toEqual([
			['/api/settings/preferences/language', { language: 'German' }],
			['/api/settings/timezone', { timezone: 'Europe/Berlin' }]
		]);
	});

	it('saves the five communication switches together and applies the theme at once', async () => {
		const service = fakeService(OK);
		const { flow, effects, notify } = preferencesFlow();
		flow.communication.marketingEmails = true;
		expect(await flow.saveCommunication()).toBe(true);
		expect(service.sent[0]?.body).toEqual({ ...DATA.communication, marketingEmails: true });
		flow.setTheme('dark');
		expect(effects.applyTheme).toHaveBeenCalledWith('dark');
		expect(notify.success).toHaveBeenCalledWith('Theme updated successfully');
	});
});

describe('PersonalDocumentsFlow', () => {
	const STORED: PersonalDocument = {
		id: 'd1',
		fileKey: 'personal-documents/u1/a.pdf',
		fileName: 'White Card.pdf',
		displayName: 'White Card',
		fileSize: 3,
		mimeType: 'application/pdf',
		category: 'license'
	};

	function file(name: string, type = 'application/pdf'): File {
		return new File(['abc'], name, { type });
	}

	it('stores each file, records it with the category its name suggests, and goes on after a failure', async () => {
		const service = fakeService({ status: 201, body: { success: true, document: STORED } });
		const notify = notifier();
		const store = vi.fn(async (uploaded: File) =>
			uploaded.name.startsWith('broken')
				? ({ ok: false, error: 'Upload to storage failed' } as const)
				: ({ ok: true, key: `personal-documents/u1/${uploaded.name.length}.pdf`, contentType: uploaded.type } as const)
		);
		const flow = new PersonalDocumentsFlow({ documents: [], userId: 'u1' }, store, notify);

		expect(await flow.upload([file('broken.pdf'), file('White Card.pdf'), file('notes.bin', '')])).toBe(2);
		expect(store).toHaveBeenCalledWith(expect.any(File), 'u1');
		expect(notify.error).toHaveBeenCalledWith('Upload to storage failed');
		expect(service.sent.map((request) => request.body)).toEqual([
			{ fileKey: 'personal-documents/u1/14.pdf', fileName: 'White Card.pdf', displayName: 'White Card', fileSize: 3, mimeType: 'application/pdf', category: 'license' },
			{ fileKey: 'personal-documents/u1/9.pdf', fileName: 'notes.bin', displayName: 'notes', fileSize: 3, mimeType: 'application/octet-stream', category: 'other' }
		]);
		expect(notify.success).toHaveBeenCalledWith('"White Card.pdf" uploaded');
	});

	it('says so when the record is not saved, and deletes by id', async () => {
		const service = fakeService({ status: 403, body: { success: false, error: 'nope' } }, OK);
		const notify = notifier();
		const store = vi.fn(async () => ({ ok: true, key: 'personal-documents/u1/x.pdf', contentType: 'application/pdf' }) as const);
		const flow = new PersonalDocumentsFlow({ documents: [STORED], userId: 'u1' }, store, notify);
		expect(await flow.upload([file('Cert.pdf')])).toBe(0);
		expect(notify.error).toHaveBeenCalledWith('Failed to save document record');
		expect(await flow.remove(STORED)).toBe(true);
		expect(service.sent[1]).toEqual({ method: 'DELETE', path: '/api/settings/account/personal-documents/d1', body: undefined });
		expect(flow.documents).toEqual([]);
		expect(notify.success).toHaveBeenCalledWith('"White Card.pdf" deleted');
	});
});
