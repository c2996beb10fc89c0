// The application shell and access permissions in the real window against the local service with
// its demonstration data: each seeded role sees the tools its template allows; a demo sign-in gets a
// demonstration workspace whose banner runs the guided tour; an organisation
// administrator's template change shows after a reload; Ctrl+K finds a project and opens it; tabs,
// theme and sidebar survive a restart (a tab left on the sign-in page does not come back); closing the
// last tab sends the window to the tray; and the next start-up overlay is drawn in the stored theme.
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, STARTUP_OVERLAY, waitForMounted } from './lib/host.mjs';
import {
  clickCss,
  clickText,
  currentAddress,
  currentPath,
  keepScreenshot,
  pageText,
  typeInto,
  waitForPath,
  waitForText,
} from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { meanLuma } from './lib/png.mjs';
import { startService } from './lib/service.mjs';
import { loggedRequests, serviceRequest } from './lib/service-http.mjs';
import {
  CONTROL,
  drawnTabs,
  followLink,
  invokeHost,
  pointerClick,
  pressKeys,
  sidebarEntries,
  sidebarSubEntries,
  signInWithPassword,
  signOutFromUserMenu,
  storedTabs,
  TABS_STORAGE_KEY,
} from './lib/shell.mjs';
import { sleep, waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';
const TOWER = { id: '5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11', name: 'Macquarie Park Commercial Tower' };
const SARAH = 'sarah.mitchell@harbourside.example';
// "Subcontractor" on the tower: no permits at all.
const JAKE = { id: 'f4dab6c8-2e57-4091-bc43-5d8fab2e6024', email: 'jake.thompson@southerncross-electrical.example' };
// "General Staff" in Harbourside; "Site Supervisor" on the tower: views permits, may not raise them.
// "Design Consultant" on the tower; only this test signs in as her.
const PRIYA = 'priya.sharma@kestrel-structural.example';
const LIAM = { email: 'liam.oconnor@harbourside.example', name: "Liam O'Connor" };

const TOWER_DASHBOARD = `/${HARBOURSIDE}/${TOWER.id}/dashboard`;
const ORGANISATION_DASHBOARD = `/${HARBOURSIDE}/dashboard`;
const ORGANISATION_PERMISSIONS = `/${HARBOURSIDE}/permissions`;

let service;
let host;
let stalledService;
const dataDir = freshDir();

async function startHost(name, serviceUrl = service.url) {
  host = await startAutomatedHost({
    name,
    dataDir,
    args: ['--service-url', serviceUrl, '--extra-ca', service.caFile],
  });
  return host.session;
}

// Quits the way the interface's own "Quit" does, so the window's storage is written, and waits for
// the whole copy to end.
async function quitHost() {
  await host.quit();
  host = null;
}

async function openPage(session, path) {
  await session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(session);
}

async function signIn(session, email) {
  await signInWithPassword(session, email, DEMO_PASSWORD);
  await waitForPath(session, '/dashboard');
}

before(async () => {
  service = await startService({
    name: 'shell-permissions-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  await waitForMounted(await startHost('shell-permissions-1'));
});

after(async () => {
  await host?.close();
  await service?.stop();
  stalledService?.close();
});

// --- a session of the organisation administrator, held by the test itself ----------------------

async function serviceSession(email) {
  const login = await serviceRequest(service, '/api/auth/login', {
    method: 'POST',
    json: { email, password: DEMO_PASSWORD },
  });
  assert.equal(login.status, 200, login.text);
  const cookie = [login.headers['set-cookie']].flat().map((line) => line.split(';')[0]).join('; ');
  return async (path, options = {}) => {
    const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: cookie } });
    assert.equal(answer.status, 200, `${options.method ?? 'GET'} ${path}: ${answer.text}`);
    return JSON.parse(answer.text);
  };
}

// --- 1. what each role sees ------------------------------------------------------------------

test('the seeded roles see the project tools their templates allow', async () => {
  const session = host.session;
  await signIn(session, JAKE.email);
  await openPage(session, TOWER_DASHBOARD);
  const jakeEntries = await sidebarEntries(session);
  assert.ok(jakeEntries.includes('Documents'), `Jake's sidebar: ${jakeEntries}`);
  assert.ok(!jakeEntries.includes('Permits'), `a subcontractor without permits sees Permits: ${jakeEntries}`);
  assert.ok(!jakeEntries.includes('Permissions'), `a subcontractor sees Permissions: ${jakeEntries}`);
  // Equipment he may raise, so the "+" is drawn where a permission allows it.
  assert.deepEqual(await sidebarSubEntries(session, 'Equipment'), [
    { title: 'Equipment Register', action: 'New equipment' },
  ]);
  await keepScreenshot(session, 'shell-sidebar-subcontractor');
  await signOutFromUserMenu(session);

  await signIn(session, LIAM.email);
  await openPage(session, TOWER_DASHBOARD);
  const liamEntries = await sidebarEntries(session);
  assert.ok(liamEntries.includes('Permits'), `Liam's sidebar: ${liamEntries}`);
  assert.deepEqual(await sidebarSubEntries(session, 'Permits'), [{ title: 'Permit Register', action: null }]);
  assert.deepEqual(await sidebarSubEntries(session, 'Equipment'), [
    { title: 'Equipment Register', action: 'New equipment' },
  ]);
  await keepScreenshot(session, 'shell-sidebar-site-supervisor');
  // In the organisation he is general staff: no administration.
  await openPage(session, ORGANISATION_DASHBOARD);
  const liamOrganisation = await sidebarEntries(session);
  assert.ok(liamOrganisation.includes('Documents'), `Liam's organisation sidebar: ${liamOrganisation}`);
  assert.ok(!liamOrganisation.includes('Permissions'), `general staff see Permissions: ${liamOrganisation}`);
  await signOutFromUserMenu(session);
});

// --- 1b. a demonstration workspace and its guided tour ----------------------------------------

test('a demo sign-in sets up a demonstration workspace whose banner runs the guided tour over the built pages', async () => {
  const session = host.session;
  await openPage(session, '/auth?demo');
  await waitForText(session, 'Log in to start your demo');
  await signInWithPassword(session, PRIYA, DEMO_PASSWORD);
  await waitForPath(session, /^\/[0-9a-f-]{36}\/dashboard$/);
  const organisationId = (await currentPath(session)).split('/')[1];
  await waitForText(session, 'Demonstration workspace.');
  await waitForText(session, '14 days left');
  await keepScreenshot(session, 'shell-demo-banner');

  await clickText(session, 'Guided Tour');
  // The step counter is drawn in capitals, so it is read as written, not as shown.
  const tourCard = () =>
    session.execute(
      `const card = document.querySelector('[role="dialog"][aria-labelledby="tour-title"]');
       return card ? { counter: card.querySelector('p').textContent.trim(), title: card.querySelector('#tour-title').textContent,
                       focused: card.contains(document.activeElement) } : null;`,
    );
  const tourTitle = async () => (await tourCard())?.title ?? null;
  // Only pages that are built: the organisation dashboard, its directory, the sample project's
  // dashboard, mail inbox, document register and tool settings, and the closing dialog, which stays where it is.
  const pages = [
    `/${organisationId}/dashboard`,
    `/${organisationId}/directory`,
    new RegExp(`^/${organisationId}/[0-9a-f-]{36}/dashboard$`),
    new RegExp(`^/${organisationId}/[0-9a-f-]{36}/mail/inbox$`),
    new RegExp(`^/${organisationId}/[0-9a-f-]{36}/documents/register$`),
    new RegExp(`^/${organisationId}/[0-9a-f-]{36}/tools$`),
    null,
  ];
  const titles = [];
  for (let step = 1; step <= pages.length; step += 1) {
    let card = null;
    await waitFor(async () => (card = await tourCard())?.counter === `Step ${step} of ${pages.length}`, { what: `tour step ${step}` });
    titles.push(card.title);
    if (pages[step - 1]) await waitForPath(session, pages[step - 1]);
    // The card takes focus, so Enter moves the tour on.
    await waitFor(async () => (await tourCard())?.focused, { what: `focus in the card of step ${step}` });
    if (step === 1) await keepScreenshot(session, 'shell-demo-tour');
    await pressKeys(session, ['\uE007']);
  }
  await waitFor(async () => (await tourTitle()) === null, { what: 'the tour to end' });
  assert.deepEqual(titles, ['Welcome to Mavoli', 'Organisation Directory', 'Project Dashboard', 'Project Mail', 'Document Management', 'Configure Your Tools', 'Ready to Get Started?']);

  // Escape ends it; leaving the step's page ends it too, so the card never follows the user around.
  await clickText(session, 'Guided Tour');
  await waitFor(tourCard, { what: 'the tour to start again' });
  await pressKeys(session, ['\uE00C']);
  await waitFor(async () => (await tourTitle()) === null, { what: 'Escape to end the tour' });
  await clickText(session, 'Guided Tour');
  await waitFor(tourCard, { what: 'the tour to start a third time' });
  await followLink(session, '/dashboard');
  await waitFor(async () => (await tourTitle()) === null, { what: 'the card to leave with its page' });
  // The banner belongs to the demonstration organisation's pages only.
  assert.ok(!(await pageText(session)).includes('Demonstration workspace.'), 'the banner on the personal dashboard');
  await signOutFromUserMenu(session);
});

// --- 2. a template change, seen by the person it concerns --------------------------------------

test("an organisation administrator's template changes show in the user's sidebar after a reload", async () => {
  const session = host.session;
  await signIn(session, SARAH);

  // Through the organisation's permissions page: Liam goes from "General Staff" to "Owner".
  await openPage(session, ORGANISATION_PERMISSIONS);
  await waitForText(session, 'User Template Assignments');
  const liamSelector = `button[aria-label="Template for ${LIAM.name}"]`;
  const liamTemplate = () => session.execute('return document.querySelector(arguments[0])?.textContent.trim()', [liamSelector]);
  assert.equal(await liamTemplate(), 'General Staff');
  await clickCss(session, liamSelector);
  await clickText(session, 'Owner', { selector: '[role="option"]' });
  await waitForText(session, 'User template updated successfully');
  await keepScreenshot(session, 'shell-organisation-permissions');
  await openPage(session, ORGANISATION_PERMISSIONS);
  await waitFor(async () => (await liamTemplate()) === 'Owner', { what: "Liam's row to show Owner after a reload" });

  // Through the service operation behind the project page: Jake becomes the tower's site manager.
  const asSarah = await serviceSession(SARAH);
  const organisationPage = await asSarah(`/api/organisation/${HARBOURSIDE}/permissions`);
  const projectTemplate = (name) => organisationPage.projectTemplates.find((template) => template.name === name).id;
  const assignJake = (name) =>
    asSarah('/api/permissions/project/user-template', {
      method: 'PUT',
      json: { userId: JAKE.id, templateId: projectTemplate(name), projectId: TOWER.id, organisationId: HARBOURSIDE },
    });
  await assignJake('Site Manager');
  await signOutFromUserMenu(session);

  await signIn(session, LIAM.email);
  await openPage(session, ORGANISATION_DASHBOARD);
  const liamEntries = await sidebarEntries(session);
  for (const entry of ['Whiteboard', 'Permissions', 'Billing']) {
    assert.ok(liamEntries.includes(entry), `"${entry}" missing for an owner: ${liamEntries}`);
  }
  await signOutFromUserMenu(session);

  await signIn(session, JAKE.email);
  await openPage(session, TOWER_DASHBOARD);
  assert.ok((await sidebarEntries(session)).includes('Permits'), 'Permits after becoming site manager');
  assert.deepEqual(await sidebarSubEntries(session, 'Permits'), [
    { title: 'Permit Register', action: 'New permit' },
  ]);
  // Changed back while Jake is signed in: his next load of the page drops Permits again.
  await assignJake('Subcontractor');
  await session.refresh();
  await waitForMounted(session);
  const after = await sidebarEntries(session);
  assert.ok(!after.includes('Permits'), `Permits still shown after the change back: ${after}`);
});

// --- 3. global search ------------------------------------------------------------------------

test('Ctrl+K finds a seeded project and opens it; the query becomes a recent search', async () => {
  const session = host.session;
  await followLink(session, '/dashboard');
  const searchField = 'input[placeholder="Search across all features..."]';
  const searches = () => loggedRequests(service, 'GET', '/api/search').length;

  await pressKeys(session, [CONTROL, 'k']);
  const before = searches();
  await typeInto(session, searchField, 'M');
  await sleep(700);
  assert.equal(searches(), before, 'a one-letter search asked the service');

  await typeInto(session, searchField, 'Macquarie');
  const hit = `[role="dialog"] [role="option"]`;
  await clickText(session, TOWER.name, { selector: hit, partial: true });
  // Typed faster than the pause the search waits for: one request for the whole word (a second
  // at most, should the typing itself have stalled), not one per letter.
  assert.ok(searches() - before <= 2, `${searches() - before} search requests for one word`);
  await waitForPath(session, TOWER_DASHBOARD);

  const recent = await session.execute('return JSON.parse(localStorage.getItem("sidebar-search-recent") ?? "null")');
  assert.equal(recent.searches[0], 'Macquarie');
  await pressKeys(session, [CONTROL, 'k']);
  await waitFor(
    async () => {
      const text = await session.execute(`return document.querySelector('[role="dialog"]')?.textContent ?? ''`);
      return text.includes('Recent Searches') && text.includes('Macquarie');
    },
    { what: 'the search dialog to offer the recent search' },
  );
  await pressKeys(session, ['\uE00C']); // Escape
});

const sidebarState = (session) => session.execute('return document.querySelector(\'aside[aria-label="Navigation"]\')?.dataset.state');

// --- 4. tabs, theme and sidebar across restarts ---------------------------------------------------------

test('tabs, the theme and the narrowed sidebar survive a restart; a tab left on the sign-in page is not restored', async () => {
  let session = host.session;
  await openPage(session, TOWER_DASHBOARD);
  await pressKeys(session, [CONTROL, 't']);
  await waitForPath(session, '/dashboard');
  await waitFor(async () => (await drawnTabs(session)).length === 2, { what: 'a second tab' });

  // A Ctrl+click on a link opens it in a background tab named after the link.
  const link = await session.findElement('nav[aria-label="Sections"] a[href="/dashboard"]');
  await pointerClick(session, link, { withControl: true });
  await waitFor(async () => (await drawnTabs(session)).length === 3, { what: 'a background tab' });
  assert.deepEqual(
    (await drawnTabs(session)).map((tab) => tab.active),
    [false, true, false],
    'the new tab opened in the background',
  );
  assert.equal((await drawnTabs(session))[2].title, 'My Dashboard');
  assert.equal(await currentPath(session), '/dashboard');

  // The theme the system would not pick, so the next start can only have it from storage.
  const systemDark = await session.execute('return matchMedia("(prefers-color-scheme: dark)").matches');
  const chosen = systemDark ? 'Light' : 'Dark';
  await clickCss(session, 'button[aria-label^="User menu"]');
  await clickText(session, 'Theme', { selector: '[role="menuitem"]' });
  await clickText(session, chosen, { selector: '[role="menuitemradio"]' });
  await waitFor(async () => (await session.execute("return document.documentElement.classList.contains('dark')")) !== systemDark, {
    what: `the ${chosen} theme to apply`,
  });
  await pressKeys(session, ['\uE00C']);

  await clickCss(session, 'button[aria-label="Collapse sidebar"]');
  assert.equal(await sidebarState(session), 'collapsed');

  // Back to the first tab: the next start has to find its way there.
  await clickCss(session, '[role="tablist"] [role="tab"]');
  await waitForPath(session, TOWER_DASHBOARD);
  const kept = await storedTabs(session);
  assert.equal(kept.activeTabId, kept.tabs[0].id);
  assert.equal(kept.tabs.length, 3);
  await quitHost();

  session = await startHost('shell-permissions-2');
  await waitForMounted(session);
  await waitForPath(session, TOWER_DASHBOARD);
  assert.deepEqual(await storedTabs(session), kept);
  assert.equal((await drawnTabs(session)).length, 3);
  assert.equal(await session.execute('return localStorage.getItem("theme")'), chosen.toLowerCase());
  assert.equal(await session.execute("return document.documentElement.classList.contains('dark')"), !systemDark);
  assert.equal(await sidebarState(session), 'collapsed', 'the sidebar opened again after a restart');

  // As if the program had been killed right after signing in, before the tab moved on.
  await session.execute(
    `const state = JSON.parse(localStorage.getItem(arguments[0]));
     state.tabs.push({ id: 'left-on-sign-in', url: '/auth?returnTo=%2F', title: 'Sign In' });
     state.activeTabId = 'left-on-sign-in';
     localStorage.setItem(arguments[0], JSON.stringify(state));`,
    [TABS_STORAGE_KEY],
  );
  await quitHost();

  session = await startHost('shell-permissions-3');
  await waitForMounted(session);
  // The stale active tab is gone, so the first tab is shown.
  await waitForPath(session, TOWER_DASHBOARD);
  await sleep(500);
  assert.notEqual(await currentPath(session), '/auth', `signed in, yet on ${await currentAddress(session)}`);
  assert.deepEqual(
    (await storedTabs(session)).tabs.map((tab) => tab.url),
    kept.tabs.map((tab) => tab.url),
  );
  await keepScreenshot(session, 'shell-restored-tabs');
});

test('closing the last tab hides the window and the program keeps running', async () => {
  const session = host.session;
  for (let open = (await drawnTabs(session)).length; open > 1; open -= 1) {
    await clickCss(session, 'button[aria-label^="Close tab"]');
    await waitFor(async () => (await drawnTabs(session)).length === open - 1, { what: `${open - 1} tabs` });
  }
  assert.equal(await invokeHost(session, 'window.is_visible'), true);
  // Enter on the focused close mark closes the tab as a click does. (The driver's pointer click
  // never completes on a window that hides under it.)
  await session.execute('document.querySelector(\'button[aria-label^="Close tab"]\').focus()');
  await pressKeys(session, ['\uE007']);
  await waitFor(async () => (await invokeHost(session, 'window.is_visible')) === false, {
    what: 'the window to hide',
  });
  assert.doesNotThrow(() => process.kill(host.pid, 0), 'the host process ended');
  assert.equal((await storedTabs(session)).tabs.length, 1, 'the last tab is kept for the next start');
});

// --- 5. the start-up overlay of the next start -------------------------------------------------

test('the start-up overlay of the next start is drawn in the stored theme', async () => {
  const storedTheme = await host.session.execute('return localStorage.getItem("theme")');
  assert.ok(storedTheme === 'dark' || storedTheme === 'light', `stored theme ${storedTheme}`);
  await quitHost();

  // A service that takes connections and never answers keeps the interface waiting for its
  // layout, so the overlay stays up long enough to look at.
  stalledService = createServer(() => {});
  await new Promise((resolve) => stalledService.listen(0, '127.0.0.1', resolve));
  const session = await startHost('shell-permissions-4', `https://localhost:${stalledService.address().port}`);
  const overlay = await session.execute(
    `const overlay = document.querySelector(arguments[0]);
     if (!overlay) return null;
     const style = getComputedStyle(overlay);
     return { display: style.display, background: style.backgroundColor,
              dark: document.documentElement.classList.contains('dark') };`,
    [STARTUP_OVERLAY],
  );
  assert.ok(overlay, 'the start-up overlay was already gone');
  assert.equal(overlay.display, 'flex');
  assert.equal(overlay.dark, storedTheme === 'dark');
  assert.equal(overlay.background, storedTheme === 'dark' ? 'rgb(26, 26, 31)' : 'rgb(255, 255, 255)');
  const luma = meanLuma(await session.screenshot());
  assert.ok(storedTheme === 'dark' ? luma < 80 : luma > 175, `overlay brightness ${luma} for the ${storedTheme} theme`);
});
