// The account pages in the real window against a fresh local service: a demonstration user opens
// the account from the user menu, edits the profile (a refused phone number first), looks at the
// preferences, and changes the password with the code the outbox received; the new password signs
// in and the old one no longer does.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';

import { startAutomatedHost, waitForMounted } from './lib/host.mjs';
import {
  clickCss,
  clickText,
  currentPath,
  keepScreenshot,
  pageErrors,
  typeInto,
  waitForPath,
  waitForText,
  watchPageErrors,
} from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { outboxFor, serviceRequest } from './lib/service-http.mjs';
import { followLink, signInWithPassword } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const NEW_PASSWORD = 'Fresh-Timber-77';
const LIAM = { email: 'liam.oconnor@harbourside.example', organisation: 'Harbourside Constructions Pty Ltd' };

let service;
let host;

before(async () => {
  service = await startService({
    name: 'account-settings-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  host = await startAutomatedHost({
    name: 'account-settings',
    dataDir: freshDir(),
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
  await waitForMounted(host.session);
});
afterEach(async (t) => {
  if (host) await keepScreenshot(host.session, `account-settings-end-${t.name.split(' ').slice(0, 3).join('-')}`);
});
after(async () => {
  await host?.close();
  await service?.stop();
});

const fieldValue = (session, css) => session.execute('return document.querySelector(arguments[0])?.value ?? null', [css]);

async function signInStatus(email, password) {
  const answer = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email, password } });
  return answer.status;
}

test('the profile is edited from the user menu', async () => {
  const session = host.session;
  await signInWithPassword(session, LIAM.email, DEMO_PASSWORD);
  await waitFor(async () => (await currentPath(session)) !== '/auth', { what: 'the window to leave the sign-in page' });
  await watchPageErrors(session);

  await clickCss(session, 'button[aria-label^="User menu"]');
  await clickText(session, 'Account', { selector: '[role="menuitem"]' });
  await waitForPath(session, '/settings/account/profile');
  await waitForText(session, 'Your Organisations');
  await waitForText(session, LIAM.organisation);
  assert.equal(await fieldValue(session, '#account-email'), LIAM.email);
  assert.equal(await fieldValue(session, '#profile-first-name'), 'Liam');
  await keepScreenshot(session, 'account-settings-profile');

  // A phone number that is too short is refused on the page; the corrected form is saved.
  await typeInto(session, '#profile-job-title', 'Senior Site Supervisor');
  await typeInto(session, '#profile-phone', '0412');
  await clickText(session, 'Update Profile');
  await waitForText(session, 'Phone number must be at least 10 characters.');
  await typeInto(session, '#profile-phone', '0412555010');
  await clickText(session, 'Update Profile');
  await waitForText(session, 'Profile updated successfully');

  // The primary organisation cannot be left: it offers no Leave button.
  assert.equal(await session.execute(`return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Leave Organisation')`), false);

  // Another page and back: the saved values come from the service.
  await followLink(session, '/settings/account/preferences');
  await waitForText(session, 'Notification preferences');
  await waitForText(session, 'Site Diary');
  await clickText(session, 'Permits', { selector: 'button[aria-expanded]', partial: true });
  await waitForText(session, 'Permit approved');
  await keepScreenshot(session, 'account-settings-preferences');
  await followLink(session, '/settings/account/profile');
  await waitFor(async () => (await fieldValue(session, '#profile-job-title')) === 'Senior Site Supervisor', {
    what: 'the saved job title',
  });
  assert.equal(await fieldValue(session, '#profile-phone'), '0412555010');
  assert.deepEqual(await pageErrors(session), []);
});

test('the password is changed with the code from the outbox', async () => {
  const session = host.session;
  await followLink(session, '/settings/account/security');
  await waitForText(session, 'Login Methods');
  await waitForText(session, 'Multi-factor authentication is not available yet.');
  await keepScreenshot(session, 'account-settings-security');

  await clickText(session, 'Change password');
  await waitForText(session, "We'll send you a verification code to confirm the change.");
  await typeInto(session, '#new-password', NEW_PASSWORD);
  await typeInto(session, '#confirm-new-password', `${NEW_PASSWORD}x`);
  await clickText(session, 'Send Verification Code');
  await waitForText(session, 'Passwords do not match');
  await typeInto(session, '#confirm-new-password', NEW_PASSWORD);
  const before = (await outboxFor(service, LIAM.email)).length;
  await clickText(session, 'Send Verification Code');
  await waitForText(session, `Enter the 6-digit code sent to ${LIAM.email}`);

  const [mail] = await waitFor(async () => {
    const messages = await outboxFor(service, LIAM.email);
    return messages.length > before && messages;
  }, { what: 'the verification e-mail in the outbox' });
  const code = mail.body.match(/\b(\d{6})\b/)?.[1];
  assert.ok(code, `no six-digit code in ${JSON.stringify(mail.body)}`);

  const wrong = code === '000000' ? '111111' : '000000';
  await typeInto(session, '#password-change-code', wrong);
  await clickText(session, 'Verify & Change Password');
  await waitForText(session, 'Invalid OTP');
  await keepScreenshot(session, 'account-settings-password-code');
  await typeInto(session, '#password-change-code', code);
  await clickText(session, 'Verify & Change Password');
  await waitForText(session, 'Password changed successfully');

  assert.equal(await signInStatus(LIAM.email, NEW_PASSWORD), 200);
  assert.equal(await signInStatus(LIAM.email, DEMO_PASSWORD), 401);
  // The window's own session is the one that made the change, and stays signed in.
  await followLink(session, '/settings/account/profile');
  await waitForText(session, 'Your Organisations');
});
