// The shell as a new user meets it, in the real window against the local service's demonstration
// data: every sidebar entry of every seeded role opens inside the shell (a page, or a notice that
// the tool is still to come) without reloading the interface or losing the organisation or project;
// a refused organisation says so in the shell; nothing of one account is left for the next; a
// subcontractor sees no project value; the keyboard reaches sign-in, the project switcher and the
// command palette; and axe-core finds no serious or critical problem on the shell's screens in
// either theme.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, clickText, currentAddress, keepScreenshot, pageText, typeInto, waitForPath, waitForText } from './lib/page-actions.mjs';
import { freshDir, REPO_ROOT } from './lib/paths.mjs';
import { outboxFor } from './lib/service-http.mjs';
import { startService } from './lib/service.mjs';
import { CONTROL, drawnTabs, pressKeys, signInWithPassword, signOutFromUserMenu, storedTabs } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';
import { mainWindowOf, moveAndResize } from './lib/x11.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';
const TOWER = { id: '5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11', name: 'Macquarie Park Commercial Tower' };
const TOWER_BASE = `/${HARBOURSIDE}/${TOWER.id}`;
const ROLES = {
  sarah: 'sarah.mitchell@harbourside.example',
  daniel: 'daniel.nguyen@harbourside.example',
  liam: 'liam.oconnor@harbourside.example',
  jake: 'jake.thompson@southerncross-electrical.example',
  priya: 'priya.sharma@kestrel-structural.example',
};
const ENTER = '\uE007';
const TAB = '\uE004';
const DOWN = '\uE015';
const ESCAPE = '\uE00C';
const USER_MENU = 'button[aria-label^="User menu"]';

let service;
let host;

before(async () => {
  service = await startService({
    name: 'shell-journeys-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  host = await startAutomatedHost({
    name: 'shell-journeys',
    dataDir: freshDir(),
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
  await waitForMounted(host.session);
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function signIn(session, email) {
  await signInWithPassword(session, email, DEMO_PASSWORD);
  await waitForPath(session, '/dashboard');
}

async function openPage(session, path) {
  await session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(session);
}

// Follows `href` the way a click on a link does and waits for the window to get there (or to the page
// below it that the address forwards to, as "/documents" does to its register).
async function goInside(session, href) {
  await session.execute(
    `const link = document.createElement('a');
     link.href = arguments[0];
     document.body.append(link);
     link.click();
     link.remove();`,
    [href],
  );
  try {
    await waitFor(async () => {
      const address = await currentAddress(session);
      return address === href || address.startsWith(`${href}/`);
    }, { what: `the window at ${href}` });
  } catch (error) {
    throw new Error(`${error.message} (it is at ${await currentAddress(session)})`, { cause: error });
  }
}

// Every address the sidebar offers on the current page, with every group opened.
async function sidebarAddresses(session) {
  await session.execute(
    `for (const toggle of document.querySelectorAll('nav[aria-label="Sections"] button[aria-expanded="false"]')) toggle.click();`,
  );
  await waitFor(
    async () =>
      (await session.execute(
        `return document.querySelectorAll('nav[aria-label="Sections"] button[aria-expanded="false"]').length`,
      )) === 0,
    { what: 'every sidebar group to open' },
  );
  return session.execute(
    `return [...new Set([...document.querySelectorAll('nav[aria-label="Sections"] a[href]')]
       .map((link) => link.getAttribute('href')))];`,
  );
}

// What the shell shows around the page: the sidebar's entries and the switcher's heading.
const shellState = (session) =>
  session.execute(
    `return {
       reloaded: window.__shellWalk !== true,
       entries: [...document.querySelectorAll('nav[aria-label="Sections"] [data-sidebar-entry]')].map((e) => e.dataset.sidebarEntry),
       switcher: document.querySelector('button[aria-label^="Switch organisation or project"]')?.textContent.trim() ?? null,
       heading: document.querySelector('main h1')?.textContent.trim() || document.title || null,
     };`,
  );

// --- 1. no dead ends -------------------------------------------------------------------------

test('every sidebar entry of every seeded role opens inside the shell and keeps its context', async () => {
  const session = host.session;
  const problems = [];
  const notices = new Set();
  for (const [role, email] of Object.entries(ROLES)) {
    await signIn(session, email);
    const starts = [`/${HARBOURSIDE}/dashboard`, `${TOWER_BASE}/dashboard`];
    for (const start of starts) {
      await openPage(session, start);
      const home = await waitFor(async () => {
        const state = await shellState(session);
        return state.entries.length > 0 && state.switcher ? state : null;
      }, { what: `the shell of ${start} for ${role}` });
      if (home.heading === 'Access Denied' || home.heading === 'Not Found') continue; // not this role's
      await session.execute('window.__shellWalk = true;');
      for (const href of await sidebarAddresses(session)) {
        await goInside(session, href);
        const state = await waitFor(async () => {
          const current = await shellState(session);
          return current.heading ? current : null;
        }, { what: `a heading at ${href} for ${role}` });
        const where = `${role} ${href}`;
        if (state.reloaded) problems.push(`${where}: the interface reloaded`);
        if (state.heading === 'Page Not Found') problems.push(`${where}: a bare not-found page`);
        if (state.switcher !== home.switcher) problems.push(`${where}: the switcher says "${state.switcher}"`);
        if (!state.entries.includes(start.includes(TOWER.id) ? 'Project Dashboard' : 'Organisation Dashboard')) {
          problems.push(`${where}: the sidebar lost its context (${state.entries.join(', ')})`);
        }
        if (state.heading.endsWith('is not available yet')) notices.add(state.heading);
      }
    }
    await signOutFromUserMenu(session);
  }
  assert.deepEqual(problems, []);
  assert.ok(notices.has('Permits is not available yet'), `notices seen: ${[...notices].join('; ')}`);
});

test('an unknown address and a refused organisation show a notice in the shell with a way back', async () => {
  const session = host.session;
  await signIn(session, ROLES.jake);
  await openPage(session, `${TOWER_BASE}/dashboard`);
  await session.execute('window.__shellWalk = true;');
  await goInside(session, `${TOWER_BASE}/no-such-page`);
  await waitForText(session, 'Page Not Found');
  assert.ok((await pageText(session)).includes('Back to the project dashboard'));
  assert.equal((await shellState(session)).reloaded, false);

  // An organisation that is not his (here: none at all) is refused, inside the shell.
  await goInside(session, `/00000000-0000-4000-8000-000000000000/dashboard`);
  await waitFor(async () => ['Access Denied', 'Not Found'].includes((await shellState(session)).heading), {
    what: 'a refusal notice',
  });
  await keepScreenshot(session, 'shell-refused-organisation');
  await clickCss(session, 'main a[href="/dashboard"]');
  await waitForPath(session, '/dashboard');
  await signOutFromUserMenu(session);
});

// --- 2. nothing of one account is left for the next -------------------------------------------

test('after signing out, the next account finds no tab or recent search of the first', async () => {
  const session = host.session;
  await signIn(session, ROLES.sarah);
  await openPage(session, `/${HARBOURSIDE}/permissions`);
  await pressKeys(session, [CONTROL, 't']);
  await waitForPath(session, '/dashboard');
  // Searched from the personal dashboard: inside a project the search looks at that project's people and pages.
  await pressKeys(session, [CONTROL, 'k']);
  await typeInto(session, 'input[placeholder="Search across all features..."]', 'Macquarie');
  await clickText(session, TOWER.name, { selector: '[role="dialog"] [role="option"]', partial: true });
  await waitForPath(session, `${TOWER_BASE}/dashboard`);
  assert.ok((await drawnTabs(session)).length >= 2);
  await signOutFromUserMenu(session);
  assert.deepEqual((await drawnTabs(session)).map((tab) => tab.title).filter((title) => title.includes('Macquarie')), []);

  await signIn(session, ROLES.jake);
  const tabs = await drawnTabs(session);
  assert.equal(tabs.length, 1, `tabs after another sign-in: ${JSON.stringify(tabs)}`);
  const kept = JSON.stringify(await storedTabs(session));
  assert.ok(!kept.includes('/permissions') && !kept.includes('Macquarie'), `stored tabs: ${kept}`);
  assert.equal(await session.execute('return localStorage.getItem("sidebar-search-recent")'), null);
  await pressKeys(session, [CONTROL, 'k']);
  await waitFor(async () => (await session.execute(`return document.querySelector('[role="dialog"]')?.textContent ?? null`)) !== null, {
    what: 'the search dialog',
  });
  assert.ok(!(await session.execute(`return document.querySelector('[role="dialog"]').textContent`)).includes('Macquarie'));
  await pressKeys(session, [ESCAPE]);
  await signOutFromUserMenu(session);
});

// --- 3. commercial figures ------------------------------------------------------------------

test('a subcontractor sees neither the project value nor the settings link; the project manager sees both', async () => {
  const session = host.session;
  const dashboard = async () => {
    await openPage(session, `${TOWER_BASE}/dashboard`);
    await waitForText(session, TOWER.name);
    const text = await pageText(session);
    const settings = await session.execute(`return Boolean(document.querySelector('main a[href$="/settings"]'))`);
    return { value: text.toUpperCase().includes('PROJECT VALUE'), settings };
  };
  await signIn(session, ROLES.jake);
  assert.deepEqual(await dashboard(), { value: false, settings: false });
  await keepScreenshot(session, 'shell-subcontractor-dashboard');
  await signOutFromUserMenu(session);
  await signIn(session, ROLES.daniel);
  assert.deepEqual(await dashboard(), { value: true, settings: true });
  await signOutFromUserMenu(session);
});

// --- 4. the keyboard path -------------------------------------------------------------------

test('the keyboard reaches sign-in, the project switcher and the command palette', async () => {
  const session = host.session;
  await waitForPath(session, '/auth');
  const focused = () => session.execute('return document.activeElement?.id || document.activeElement?.getAttribute("type") || document.activeElement?.tagName');
  await waitFor(async () => (await focused()) === 'email', { what: 'focus in the e-mail field' });
  await pressKeys(session, [TAB]);
  assert.equal(await focused(), 'password');
  await pressKeys(session, [TAB]);
  assert.equal(await focused(), 'submit');
  await signIn(session, ROLES.daniel);

  // The switcher's filter: Down leaves it for the list, Enter in it opens the first match.
  await clickCss(session, 'button[aria-label^="Switch organisation or project"]');
  await typeInto(session, 'input[placeholder="Search projects..."]', 'Macq');
  await pressKeys(session, [DOWN]);
  assert.equal(await session.execute('return document.activeElement?.tagName'), 'BUTTON');
  await session.execute(`document.querySelector('input[placeholder="Search projects..."]').focus()`);
  await pressKeys(session, [ENTER]);
  await waitForPath(session, `${TOWER_BASE}/dashboard`);

  // The command palette: arrows move the mark, Enter opens it.
  await goInside(session, '/dashboard');
  await pressKeys(session, [CONTROL, 'k']);
  await typeInto(session, 'input[placeholder="Search across all features..."]', 'Macquarie');
  await waitFor(
    async () => session.execute(`return document.querySelector('[role="dialog"] [role="option"][data-selected]') !== null`),
    { what: 'a marked result' },
  );
  await pressKeys(session, [DOWN]);
  await pressKeys(session, [ENTER]);
  await waitForPath(session, `${TOWER_BASE}/dashboard`);
  await signOutFromUserMenu(session);
});

// --- 5. accessibility, measured -------------------------------------------------------------

const AXE_SOURCE = readFileSync(join(REPO_ROOT, 'client/node_modules/axe-core/axe.min.js'), 'utf8');

// Serious and critical findings of axe-core on the page as it stands: "rule: target" lines.
async function seriousProblems(session) {
  await session.execute(`if (!window.axe) { ${AXE_SOURCE} }`);
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.axe.run(document, { resultTypes: ['violations'] })
       .then((found) => done(found.violations
         .filter((v) => v.impact === 'serious' || v.impact === 'critical')
         .flatMap((v) => v.nodes.map((node) => v.id + ': ' + node.target.join(' ')))))
       .catch((error) => done(['axe failed: ' + error.message]));`,
  );
  return result;
}

async function inTheme(session, theme) {
  await session.execute(
    `localStorage.setItem('theme', arguments[0]);
     document.documentElement.classList.toggle('dark', arguments[0] === 'dark');`,
    [theme],
  );
}

// The window at the size of a wide desktop and of a small laptop, as a person would drag it.
const SIZES = [
  { width: 1400, height: 900 },
  { width: 800, height: 600 },
];

async function atSize(session, { width, height }) {
  await moveAndResize(await mainWindowOf(host.pid), { x: 0, y: 0, width, height });
  await waitFor(async () => (await session.execute('return window.innerWidth')) === width, {
    what: `the page ${width} wide`,
  });
}

// Every shell screen, at both sizes and in both themes: axe-core finds no serious or critical problem,
// and a screenshot of each is kept for a person to look at.
test('axe-core finds no serious or critical problem on the shell screens in either theme', async () => {
  const session = host.session;
  const findings = [];
  const check = async (name, { prepare } = {}) => {
    for (const size of SIZES) {
      await atSize(session, size);
      for (const theme of ['light', 'dark']) {
        await inTheme(session, theme);
        await prepare?.();
        // Transitions settle before colours are read.
        await new Promise((resolve) => setTimeout(resolve, 300));
        for (const problem of await seriousProblems(session)) {
          findings.push(`${name} (${theme}, ${size.width}) ${problem}`);
        }
        await keepScreenshot(session, `axe-${name}-${theme}-${size.width}`);
      }
    }
  };

  // Signed out: sign-in and sign-up; then a new account's verification and onboarding.
  await waitForPath(session, '/auth');
  await waitForText(session, 'Log in to your account');
  await check('sign-in');
  await clickText(session, 'Sign up');
  await waitForText(session, 'Create an account');
  await check('sign-up');
  const newcomer = `robin.axe.${process.pid}@example.test`;
  await typeInto(session, '#email', newcomer);
  await typeInto(session, '#password', 'Sturdy-Frame-42');
  await clickCss(session, 'form button[type="submit"]');
  await waitForText(session, `Enter the verification code sent to ${newcomer}`);
  await check('verify');
  const [mail] = await waitFor(async () => {
    const messages = await outboxFor(service, newcomer);
    return messages.length > 0 && messages;
  }, { what: 'the verification e-mail in the outbox' });
  await typeInto(session, '#code', mail.body.match(/\b(\d{6})\b/)[1]);
  await waitForText(session, 'User creation | Step 1 of 4');
  await check('onboarding');
  // Onboarding's first step has no shell around it: out by the sign-out address.
  await openPage(session, '/auth/signout');
  await waitForText(session, 'Log in to your account');

  await signIn(session, ROLES.sarah);
  const screens = [
    ['dashboard', '/dashboard', 'Organisations & Projects'],
    ['organisation', `/${HARBOURSIDE}/dashboard`, 'ORGANISATION OVERVIEW'],
    ['organisation-permissions', `/${HARBOURSIDE}/permissions`, 'User Template Assignments'],
    ['organisation-settings', `/${HARBOURSIDE}/settings`, 'Settings'],
    ['user-applications', `/${HARBOURSIDE}/user-applications`, 'User Applications'],
    ['project', `${TOWER_BASE}/dashboard`, TOWER.name],
    ['project-permissions', `${TOWER_BASE}/permissions`, 'Project Permissions'],
    ['project-settings', `${TOWER_BASE}/settings`, 'Project Information'],
    ['not-available', `${TOWER_BASE}/permits`, 'Permits is not available yet'],
    ['not-found', `${TOWER_BASE}/no-such-page`, 'Page Not Found'],
  ];
  for (const [name, path, text] of screens) {
    await goInside(session, path);
    await waitForText(session, text);
    await check(name);
  }

  await goInside(session, '/dashboard');
  const dialogOpen = () => session.execute(`return document.querySelector('[role="dialog"]') !== null`);
  await check('command-palette', {
    prepare: async () => {
      if (await dialogOpen()) return;
      await pressKeys(session, [CONTROL, 'k']);
      await waitFor(dialogOpen, { what: 'the command palette' });
    },
  });
  await pressKeys(session, [ESCAPE]);

  const menuOpen = () => session.execute(`return document.querySelector('[role="menu"]') !== null`);
  await check('user-menu', {
    prepare: async () => {
      if (await menuOpen()) return;
      await clickCss(session, USER_MENU);
      await waitFor(menuOpen, { what: 'the user menu' });
    },
  });
  await pressKeys(session, [ESCAPE]);
  await inTheme(session, 'light');
  await atSize(session, SIZES[0]);
  await signOutFromUserMenu(session);
  assert.deepEqual(findings, []);
});
