// Accounts end to end in the real window against a fresh local service: a new user signs up,
// verifies the address with the code from the outbox, goes through onboarding, creates a host
// organisation (test card) and a project, whose settings page keeps a new name; signs out and in
// again and stays signed in across a restart; signs in through the provider stand-in and a
// mavoli://oauth-callback link handed over by a second launch; the demonstration accounts find
// their organisations and projects; and names given in onboarding reach the shell at once.
import assert from 'node:assert/strict';
import { after, afterEach, before, test } from 'node:test';

import { secondLaunch, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import {
  clickCss,
  clickText,
  currentAddress,
  currentPath,
  findByText,
  keepScreenshot,
  pageErrors,
  pressKey,
  typeInto,
  waitForPath,
  waitForText,
  watchPageErrors,
} from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { loggedRequests, outboxFor, serviceRequest } from './lib/service-http.mjs';
import { drawnTabs, followLink } from './lib/shell.mjs';
import { sleep, waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const HARBOURSIDE = { id: '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01', name: 'Harbourside Constructions Pty Ltd' };
const TOWER = { id: '5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11', name: 'Macquarie Park Commercial Tower' };
const ARCHIVED_PROJECT = 'Newtown Terrace Refurbishment';
const SARAH = { id: 'c1a7e3f5-9b24-4d6e-8f10-2a5c7e9b3d21', email: 'sarah.mitchell@harbourside.example' };
const JAKE = { email: 'jake.thompson@southerncross-electrical.example', organisation: 'Southern Cross Electrical Services Pty Ltd' };

// The account this run creates; the address is new on every run.
const NEW_USER = {
  email: `casey.builder.${process.pid}@example.test`,
  password: 'Sturdy-Frame-42',
  firstName: 'Casey',
  lastName: 'Builder',
  jobTitle: 'Site Engineer',
  organisation: `Casey Building Co ${process.pid}`,
  project: 'Riverside Townhouses',
};

let service;
let host;
const dataDir = freshDir();

const hostArgs = () => ['--service-url', service.url, '--extra-ca', service.caFile];

async function startHost(name) {
  host = await startAutomatedHost({ name, dataDir, singleInstance: true, args: hostArgs() });
  await waitForMounted(host.session);
  return host.session;
}

before(async () => {
  service = await startService({
    name: 'account-flows-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  await startHost('account-flows-1');
});
// What the window showed when each test ended (the only picture of a failure).
afterEach(async (t) => {
  if (host) await keepScreenshot(host.session, `account-flows-end-${t.name.split(' ').slice(0, 4).join('-')}`);
});
after(async () => {
  await host?.close();
  await service?.stop();
});

// --- what the tests do through the window ----------------------------------------------------

async function signInWithPassword(session, email, password) {
  await waitForPath(session, '/auth');
  await typeInto(session, '#email', email);
  await typeInto(session, '#password', password);
  await clickCss(session, 'form button[type="submit"]');
}

// Signs out from the user menu at the foot of the sidebar.
async function signOutFromUserMenu(session) {
  await clickCss(session, 'button[aria-label^="User menu"]');
  await clickText(session, 'Log out', { selector: '[role="menuitem"]' });
  await waitForPath(session, '/auth');
  await waitForText(session, 'Log in to your account');
}

// The signed-in user as the window's own service session sees it (null when signed out).
async function signedInEmail(session) {
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const bridge = window.__MAVOLI__;
     const call = (cmd, args) => bridge.invoke(cmd, args);
     (async () => {
       const { rid } = await call('http.fetch', { method: 'GET', url: bridge.serviceUrl + '/api/layout',
         headers: [['Accept', 'application/json']], body: null });
       const head = await call('http.fetch_send', { rid });
       let bytes = '';
       for (;;) {
         const chunk = atob(await call('http.fetch_read_body', { bodyId: head.bodyId }));
         bytes += chunk.slice(0, -1);
         if (chunk.charCodeAt(chunk.length - 1) === 1) break;
       }
       return { status: head.status, body: new TextDecoder().decode(Uint8Array.from(bytes, (c) => c.charCodeAt(0))) };
     })().then(done, (e) => done({ error: String(e && e.message) }));`,
  );
  if (answer.error) throw new Error(`layout request failed: ${answer.error}`);
  if (answer.status === 401) return null;
  assert.equal(answer.status, 200, answer.body);
  return JSON.parse(answer.body).user?.email ?? null;
}

const SWITCHER = 'button[aria-label^="Switch organisation or project"]';
const switcherMenu = (session) =>
  session.execute(
    `const menu = [...document.querySelectorAll('[data-popover-content], [role="dialog"]')]
       .find((el) => el.textContent.includes('My Projects'));
     return menu ? menu.innerText : null;`,
  );

// Opens the project switcher and returns the text of its menu; closes it again with Escape.
async function switcherMenuText(session, screenshot) {
  await clickCss(session, SWITCHER);
  const text = await waitFor(() => switcherMenu(session), { what: 'the project switcher menu' });
  if (screenshot) await keepScreenshot(session, screenshot);
  await pressKey(session, 'Escape');
  await waitFor(async () => (await switcherMenu(session)) === null, { what: 'the switcher menu to close' });
  return text;
}

const switcherHeadingText = (session) =>
  session.execute(`return document.querySelector('button[aria-label^="Switch organisation or project"]')?.innerText ?? ''`);

// --- 1. a new account from sign-up to its first project ---------------------------------------

test('a new user signs up, verifies, onboards, creates a host organisation and a project', async () => {
  const session = host.session;
  await waitForPath(session, '/auth');
  await clickText(session, 'Sign up');
  await waitForText(session, 'Create an account');
  // The switch happens in place; the tab still takes the page's new title.
  await waitFor(async () => (await drawnTabs(session)).some((tab) => tab.active && tab.title === 'Sign up'), {
    what: 'the tab titled "Sign up"',
  });
  await typeInto(session, '#email', NEW_USER.email.toUpperCase());
  await typeInto(session, '#password', NEW_USER.password);
  await keepScreenshot(session, 'account-flows-sign-up');
  await clickCss(session, 'form button[type="submit"]');

  // The address is sent lower-cased, and the code goes to it.
  await waitForPath(session, '/auth/verify-email');
  assert.equal(new URLSearchParams((await currentAddress(session)).split('?')[1]).get('email'), NEW_USER.email);
  await waitForText(session, `Enter the verification code sent to ${NEW_USER.email}`);
  const [mail] = await waitFor(async () => {
    const messages = await outboxFor(service, NEW_USER.email);
    return messages.length > 0 && messages;
  }, { what: 'the verification e-mail in the outbox' });
  const code = mail.body.match(/\b(\d{6})\b/)?.[1];
  assert.ok(code, `no six-digit code in ${JSON.stringify(mail.body)}`);

  // A wrong code is refused and keeps the user on the page; the right one submits on its sixth digit.
  const wrong = code === '000000' ? '111111' : '000000';
  await typeInto(session, '#code', wrong);
  await waitForText(session, 'Invalid verification code');
  assert.equal(await currentPath(session), '/auth/verify-email');
  await typeInto(session, '#code', code.slice(0, 5));
  await sleep(300);
  assert.equal(await currentPath(session), '/auth/verify-email', 'five digits must not submit');
  await keepScreenshot(session, 'account-flows-verify-email');
  await session.command('POST', `/element/${(await session.findElement('#code')).id}/value`, { text: code.slice(5) });

  // Onboarding: name, details, organisation, welcome.
  await waitForPath(session, '/onboarding');
  await waitForText(session, 'User creation | Step 1 of 4');
  const continueButton = () => findByText(session, 'Continue', { timeout: 1000 });
  await typeInto(session, '#lastName', NEW_USER.lastName);
  await typeInto(session, '#firstName', 'C ');
  await assert.rejects(continueButton(), /timed out/, 'Continue stays disabled while a name is too short');
  await typeInto(session, '#firstName', NEW_USER.firstName);
  await clickText(session, 'Continue');
  await waitForText(session, `Welcome, ${NEW_USER.firstName}`);
  await waitForText(session, 'User creation | Step 2 of 4');
  await typeInto(session, '#jobTitle', NEW_USER.jobTitle);
  await keepScreenshot(session, 'account-flows-onboarding-details');
  await clickText(session, 'Continue');
  await waitForText(session, 'User creation | Step 3 of 4');
  await waitForText(session, 'Join an Organisation');
  await keepScreenshot(session, 'account-flows-onboarding-organisation');
  await clickText(session, 'Create one here');

  // The organisation wizard, opened from onboarding, as a host with the test card.
  await waitForPath(session, '/add-org');
  const wizardQuery = new URLSearchParams((await currentAddress(session)).split('?')[1]);
  assert.equal(wizardQuery.get('returnTo'), '/onboarding?step=organisation');
  assert.equal(wizardQuery.get('inline'), 'true');
  // The application frame around the wizard knows the names given a step earlier.
  await waitFor(
    async () => (await session.execute(`return document.querySelector('button[aria-label^="User menu"]')?.innerText ?? ''`))
      .includes(`${NEW_USER.firstName} ${NEW_USER.lastName}`),
    { what: 'the user menu to show the new name' },
  );
  await typeInto(session, '#org-name', NEW_USER.organisation);
  await clickText(session, 'Host organisations can create projects and invite guests.', { selector: '[role="radio"]', partial: true });
  await clickText(session, 'Continue');
  await waitForText(session, 'Organisation details');
  await typeInto(session, '#org-mail-prefix', 'CBC');
  await waitForText(session, 'CBC-RFI-001');
  await clickText(session, 'Continue');
  await waitForText(session, 'Set up payment');
  await typeInto(session, '#card-name', `${NEW_USER.firstName} ${NEW_USER.lastName}`);
  await typeInto(session, '#card-number', '4242424242424241'); // fails the card number check
  await typeInto(session, '#card-expiry', '1230');
  await typeInto(session, '#card-cvc', '123');
  await clickText(session, 'Create & Subscribe');
  await waitForText(session, 'Enter a valid card number.');
  await typeInto(session, '#card-number', '4242424242424242');
  assert.equal(await session.execute(`return document.querySelector('#card-number').value`), '4242 4242 4242 4242');
  assert.equal(await session.execute(`return document.querySelector('#card-expiry').value`), '12/30');
  await keepScreenshot(session, 'account-flows-add-org-billing');
  await clickText(session, 'Create & Subscribe');
  await waitForText(session, 'Confirm New Organisation');
  await clickCss(session, '[role="dialog"] input[type="checkbox"]');
  await clickText(session, 'Create & Subscribe', { selector: '[role="dialog"] button' });
  await waitForText(session, 'Set up defaults');
  await clickText(session, 'Create with Defaults', { selector: '[role="radio"]', partial: true });
  await clickText(session, 'Continue');
  await waitForText(session, 'Organisation Created!');
  await keepScreenshot(session, 'account-flows-add-org-complete');
  await clickText(session, 'Continue');

  // Back in onboarding, the new organisation is the user's.
  await waitForPath(session, '/onboarding');
  await waitForText(session, 'Organisation Connected');
  await waitForText(session, NEW_USER.organisation);
  await clickText(session, 'Continue');
  await waitForText(session, 'Welcome to Mavoli!');
  await waitForText(session, 'User creation | Step 4 of 4');
  await clickText(session, 'Go to Dashboard', { partial: true });
  await waitForPath(session, '/dashboard');
  await waitForText(session, NEW_USER.organisation);
  await keepScreenshot(session, 'account-flows-dashboard-new-user');

  // The profile the service now holds is the one typed in onboarding.
  assert.equal(await signedInEmail(session), NEW_USER.email);

  // The first project, from the switcher's "Add project".
  await clickCss(session, SWITCHER);
  await clickText(session, 'Add project');
  await waitForPath(session, '/add-project');
  await typeInto(session, '#project-name', NEW_USER.project);
  await typeInto(session, '#project-value', '2500000.50');
  await clickText(session, 'Create Project');
  await waitForText(session, 'Project details');
  await keepScreenshot(session, 'account-flows-add-project-details');
  await clickText(session, 'Skip');
  await waitForText(session, 'Activate All Templates');
  await clickText(session, 'Activate All Templates');
  await waitForText(session, 'Project Created!');
  await clickText(session, 'Go to Project');
  await waitForPath(session, /^\/[^/]+\/[^/]+\/dashboard$/);
  await waitFor(async () => (await switcherHeadingText(session)).includes(NEW_USER.project), {
    what: 'the new project named by the switcher',
  });
  const menu = await switcherMenuText(session, 'account-flows-new-project-switcher');
  assert.match(menu, new RegExp(`${NEW_USER.organisation}\\s+${NEW_USER.project}`));
  await keepScreenshot(session, 'account-flows-new-project');

  // Its settings page shows the stored record and keeps a new name, which the switcher takes.
  await watchPageErrors(session);
  await followLink(session, (await currentPath(session)).replace(/dashboard$/, 'settings'));
  const projectNameField = () => session.execute('return document.querySelector("#project-name")?.value');
  await waitFor(async () => (await projectNameField()) === NEW_USER.project, { what: 'the settings filled from the project' });
  const renamed = `${NEW_USER.project} Stage 2`;
  await typeInto(session, '#project-name', renamed);
  await clickText(session, 'Save Information');
  await waitForText(session, 'Project information updated');
  await waitFor(async () => (await switcherHeadingText(session)).includes(renamed), { what: 'the switcher to take the new name' });
  assert.equal(await projectNameField(), renamed);
  assert.deepEqual(await pageErrors(session), []);
});

// --- 2. signing out and in, and a session that outlives the program ---------------------------

test('signing out from the user menu, signing in again, and staying signed in across a restart', async () => {
  let session = host.session;
  await signOutFromUserMenu(session);
  assert.equal(await signedInEmail(session), null, 'the service session ended');

  await signInWithPassword(session, NEW_USER.email, NEW_USER.password);
  await waitForPath(session, '/dashboard');
  await waitForText(session, NEW_USER.organisation);
  assert.equal(await signedInEmail(session), NEW_USER.email);

  // Quit the way the interface does, then start a new copy on the same folders.
  await host.quit();
  session = await startHost('account-flows-2');
  await waitForPath(session, '/dashboard');
  await waitForText(session, NEW_USER.organisation);
  assert.notEqual(await currentPath(session), '/auth');
  assert.equal(await signedInEmail(session), NEW_USER.email);
});

// --- 3. provider sign-in through the system browser's hand-over --------------------------------

// What the system browser would do: open the provider page, pick `userId`, follow the redirect to
// the service's native-callback page and take the link that page opens.
async function providerSignInLink(provider, userId, returnTo) {
  const page = await serviceRequest(
    service,
    `/auth/${provider}?returnTo=${encodeURIComponent(returnTo)}&native=1&platform=desktop`,
  );
  assert.equal(page.status, 200, page.text);
  // The tester's choice: the form's hidden fields and the button of the account.
  const hidden = Object.fromEntries(
    [...page.text.matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)].map(([, name, value]) => [name, unescapeHtml(value)]),
  );
  const button = [...page.text.matchAll(/<button name="([^"]+)" value="([^"]+)">/g)].find(([, , value]) => value === userId);
  assert.ok(button, `the provider page offers account ${userId}`);
  const chosen = await serviceRequest(service, `/auth/${provider}`, { method: 'POST', form: { ...hidden, [button[1]]: button[2] } });
  assert.equal(chosen.status, 303, chosen.text);
  const callback = new URL(chosen.headers.location, service.url);
  assert.equal(callback.pathname, '/auth/native-callback');
  assert.equal(callback.searchParams.get('platform'), 'desktop');
  return nativeCallbackLink(callback.searchParams);
}

function unescapeHtml(text) {
  return text.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
}

// The link the native-callback page builds: the token as received and the cleaned return path.
function nativeCallbackLink(query) {
  const raw = query.get('returnTo');
  const afterSlashes = (raw ?? '').replace(/^[/\\]+/, '');
  const unsafe = !raw || !raw.startsWith('/') || raw.startsWith('//') || raw.startsWith('/\\') ||
    /^(javascript|data|vbscript):/i.test(afterSlashes);
  const returnTo = unsafe ? '/' : raw;
  return `mavoli://oauth-callback?${new URLSearchParams({ token: query.get('token') ?? '', returnTo })}`;
}

async function deliverLink(link) {
  const result = await secondLaunch(host.dataDir, [link]);
  assert.equal(result.code, 0, `second launch; stderr: ${result.stderr}`);
}

const exchangeCount = () => loggedRequests(service, 'POST', '/api/auth/exchange-token').length;

test('provider sign-in comes back through a second launch, once per link, to a clean return path', async () => {
  const session = host.session;
  await signOutFromUserMenu(session);
  // Kept across page navigations inside the loaded document: a full reload would reset it.
  await session.execute('window.__e2eSameDocument = true');

  const returnTo = `/${HARBOURSIDE.id}/dashboard?view=cards`;
  const link = await providerSignInLink('google', SARAH.id, returnTo);
  const before = exchangeCount();
  await deliverLink(link);
  await waitFor(async () => (await currentAddress(session)) === returnTo, { what: `the window at ${returnTo}` });
  await waitForText(session, HARBOURSIDE.name);
  assert.equal(await signedInEmail(session), SARAH.email);
  await keepScreenshot(session, 'account-flows-provider-sign-in');
  await waitFor(() => exchangeCount() === before + 1, { what: 'one token exchange in the service log' });

  // The same link again (a second click in the browser): nothing is exchanged, nobody is sent to sign in.
  await session.execute(`window.__e2eHostLinks = 0;
    window.addEventListener('mavoli:event', (e) => { if (e.detail.event === 'deep-link-received') window.__e2eHostLinks++; });`);
  await deliverLink(link);
  await waitFor(() => session.execute('return window.__e2eHostLinks'), { what: 'the repeated link to reach the page' });
  await sleep(1500);
  assert.equal(exchangeCount(), before + 1, 'a repeated link must not exchange its token again');
  assert.equal(await currentAddress(session), returnTo);
  assert.equal(await session.execute('return window.__e2eSameDocument === true'), true);

  // The shell remembered the provider account for the sign-in page.
  const previews = await session.execute(`return JSON.parse(localStorage.getItem('oauth_account_previews') || '{}')`);
  assert.equal(previews.google?.email, SARAH.email);

  // Crafted return paths never take the window out of the interface.
  await signOutFromUserMenu(session);
  for (const crafted of ['//evil.example/steal', 'javascript:alert(document.domain)', '/\\evil.example', '/JavaScript:alert(1)']) {
    const valid = await providerSignInLink('microsoft', SARAH.id, '/');
    const token = new URLSearchParams(valid.split('?')[1]).get('token');
    await deliverLink(`mavoli://oauth-callback?${new URLSearchParams({ token, returnTo: crafted })}`);
    await waitForPath(session, '/dashboard');
    assert.ok((await session.url()).startsWith('app://localhost/'), `${crafted} left the app: ${await session.url()}`);
    assert.equal(await signedInEmail(session), SARAH.email);
    await signOutFromUserMenu(session);
  }
  // The provider page itself cleans what it is given: the exchange answers "/", the window shows the dashboard.
  const cleaned = await providerSignInLink('google', SARAH.id, '//evil.example');
  assert.equal(new URLSearchParams(cleaned.split('?')[1]).get('returnTo'), '/');
  await deliverLink(cleaned);
  await waitForPath(session, '/dashboard');
  assert.ok((await session.url()).startsWith('app://localhost/'));

  // A link without a token, and one whose token is unknown, end on the sign-in page with a reason.
  await signOutFromUserMenu(session);
  await deliverLink('mavoli://oauth-callback?returnTo=%2Fdashboard');
  await waitFor(async () => (await currentAddress(session)) === '/auth?error=missing_token', { what: 'the missing-token error' });
  await waitForText(session, 'The sign-in link was incomplete.');
  await deliverLink('mavoli://oauth-callback?token=0123456789abcdef&returnTo=%2Fdashboard');
  await waitFor(async () => (await currentAddress(session)) === '/auth?error=token_exchange_failed', {
    what: 'the failed-exchange error',
  });
  assert.equal(await session.execute('return window.__e2eSameDocument === true'), true, 'no page reload on the way');
});

// --- 4. the demonstration accounts ---------------------------------------------------------------

test('demo accounts see their organisations and projects in the switcher', async () => {
  const session = host.session;
  await signInWithPassword(session, SARAH.email, DEMO_PASSWORD);
  await waitForPath(session, '/dashboard');
  await waitForText(session, HARBOURSIDE.name);
  let menu = await switcherMenuText(session);
  assert.match(menu, new RegExp(`${HARBOURSIDE.name}\\s+${TOWER.name}`));
  assert.match(menu, new RegExp(`${ARCHIVED_PROJECT}\\s*\\(Archived\\)`));
  await clickCss(session, SWITCHER);
  await clickText(session, TOWER.name, { selector: '[role="dialog"] button, [data-popover-content] button' });
  await waitForPath(session, `/${HARBOURSIDE.id}/${TOWER.id}/dashboard`);
  await waitFor(async () => (await switcherHeadingText(session)).includes(TOWER.name), { what: 'the switcher naming the tower' });
  await keepScreenshot(session, 'account-flows-sarah-tower');
  await signOutFromUserMenu(session);

  await signInWithPassword(session, JAKE.email, DEMO_PASSWORD);
  await waitForPath(session, '/dashboard');
  await waitForText(session, JAKE.organisation);
  menu = await switcherMenuText(session);
  // A guest on the tower: the project is listed under the organisation that hosts it.
  assert.match(menu, new RegExp(`${HARBOURSIDE.name}\\s+${TOWER.name}`));
  assert.doesNotMatch(menu, new RegExp(ARCHIVED_PROJECT), 'a guest sees only the projects he is on');
  await keepScreenshot(session, 'account-flows-jake-dashboard');
});

// --- 5. names given in onboarding reach the shell at once -------------------------------------

test('names saved in onboarding show in the user menu wherever the person goes next', async () => {
  const session = host.session;
  await signOutFromUserMenu(session);
  const email = `quinn.early.${process.pid}@example.test`;
  await clickText(session, 'Sign up');
  await typeInto(session, '#email', email);
  await typeInto(session, '#password', NEW_USER.password);
  await clickCss(session, 'form button[type="submit"]');
  await waitForPath(session, '/auth/verify-email');
  const [mail] = await waitFor(async () => {
    const messages = await outboxFor(service, email);
    return messages.length > 0 && messages;
  }, { what: 'the verification e-mail in the outbox' });
  await typeInto(session, '#code', mail.body.match(/\b(\d{6})\b/)[1]);
  await waitForText(session, 'User creation | Step 1 of 4');
  await typeInto(session, '#firstName', 'Quinn');
  await typeInto(session, '#lastName', 'Early');
  await clickText(session, 'Continue');
  await waitForText(session, 'User creation | Step 2 of 4');

  // Leaving onboarding by an address, not by its own buttons: the shell already knows the name.
  await followLink(session, '/add-project');
  await waitFor(
    async () => (await session.execute(`return document.querySelector('button[aria-label^="User menu"]')?.innerText ?? ''`))
      .includes('Quinn Early'),
    { what: 'the user menu to name Quinn Early' },
  );
});
