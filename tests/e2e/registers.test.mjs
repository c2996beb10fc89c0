// Registers in the real window, on the organisation directory of the demonstration data: an address
// with a search, a filter, a page and a page size opens the register showing exactly that; the CSV
// export lands in the download folder with its byte-order mark and quoting; a saved view is saved,
// found again after a reload, renamed and deleted, each step agreed by the service; and a person's
// name opens their card. Pictures of the register in both themes are kept for a person to look at.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, clickText, keepScreenshot, pageText, typeInto, waitForText } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { serviceRequest } from './lib/service-http.mjs';
import { signInWithPassword } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';
const DIRECTORY = `/${HARBOURSIDE}/directory`;

let service;
let host;
let dataDir;
let serviceCookie;

before(async () => {
  service = await startService({
    name: 'registers-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  dataDir = freshDir();
  host = await startAutomatedHost({
    name: 'registers',
    dataDir,
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
  await waitForMounted(host.session);
  await signInWithPassword(host.session, SARAH, DEMO_PASSWORD);
  await waitFor(async () => (await host.session.execute('return location.pathname')) === '/dashboard', {
    what: 'the dashboard after signing in',
  });

  // The test's own session with the service, to check what the window did.
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  serviceCookie = String(login.headers['set-cookie']).split(';')[0];
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function openPage(path) {
  await host.session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(host.session);
}

async function asSarah(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: serviceCookie } });
  return { status: answer.status, body: JSON.parse(answer.text) };
}

const savedViewNames = async () =>
  (await asSarah(`/api/data-table-presets?tableKey=organisation-directory&organisationId=${HARBOURSIDE}`)).body.data.map(
    (view) => view.name,
  );

// What the register shows of its own state.
const registerState = (session) =>
  session.execute(`
    const search = document.querySelector('[data-testid="register-search"]');
    const size = document.querySelector('[data-testid="rows-per-page"] button');
    return {
      search: search ? search.value : null,
      chips: [...document.querySelectorAll('[data-testid="filter-chip"]')].map((chip) => chip.textContent.replace(/\\s+/g, ' ').trim()),
      rows: document.querySelectorAll('[data-testid="register-row"]').length,
      size: size ? size.textContent.trim() : null,
      page: (document.body.innerText.match(/Page \\d+ of \\d+/) ?? [null])[0],
    };`);

test('an address with a search, a filter, a page and a size opens the register showing exactly that', async () => {
  const session = host.session;
  // 31 of the organisation's people hold one of the two templates, and all of their e-mails contain "e":
  // page 2 of 20 rows holds the last 11.
  await openPage(`${DIRECTORY}?search=e&filter_permissionTemplateName=General%20Staff,Owner&page=2&size=20`);
  await waitForText(session, 'Organisation Directory');
  const state = await waitFor(async () => {
    const current = await registerState(session);
    return current.rows > 0 ? current : null;
  }, { what: 'the register rows' });
  assert.equal(state.search, 'e');
  assert.equal(state.chips.length, 1, state.chips.join(' | '));
  assert.match(state.chips[0], /Permission Template/);
  assert.match(state.chips[0], /General Staff/);
  assert.match(state.chips[0], /Owner/);
  assert.equal(state.page, 'Page 2 of 2');
  assert.equal(state.size, '20');
  assert.equal(state.rows, 11);

  for (const theme of ['light', 'dark']) {
    await session.execute(
      `localStorage.setItem('theme', arguments[0]);
       document.documentElement.classList.toggle('dark', arguments[0] === 'dark');`,
      [theme],
    );
    // Colour transitions settle before the picture is taken.
    await new Promise((resolve) => setTimeout(resolve, 400));
    await keepScreenshot(session, `registers-organisation-directory-${theme}`);
  }
  await session.execute(`localStorage.setItem('theme', 'light'); document.documentElement.classList.remove('dark');`);
});

test('the CSV export keeps the byte-order mark and quotes what needs quoting', async () => {
  const session = host.session;
  // An organisation name with a comma and a quote, so its field must be quoted with the quote doubled.
  const renamed = await asSarah(`/api/organisations/${HARBOURSIDE}/settings/info`, {
    method: 'POST',
    json: { name: 'Harbourside "HBC" Constructions, Sydney' },
  });
  assert.equal(renamed.status, 200, JSON.stringify(renamed.body));
  await openPage(DIRECTORY);
  await waitForText(session, 'Emma Clarke');
  await clickCss(session, '[data-testid="export-menu"]');
  await clickText(session, 'CSV', { selector: '[role="menuitem"], button' });

  const file = join(dataDir, 'downloads', 'organisation-directory.csv');
  await waitFor(async () => existsSync(file) && readFileSync(file).length > 0, { what: `the export at ${file}` });
  const bytes = readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const lines = bytes.subarray(3).toString('utf8').split('\n');
  assert.equal(lines[0], 'Name,Organisation,Permission Template,Joined');
  const emma = lines.find((line) => line.startsWith('Emma Clarke,'));
  assert.ok(emma, lines.slice(0, 5).join('\n'));
  assert.ok(emma.startsWith('Emma Clarke,"Harbourside ""HBC"" Constructions, Sydney",General Staff,'), emma);
  assert.ok(lines.length >= 31, `${lines.length} lines`);
});

test('a saved view is saved, found after a reload, renamed and deleted, each step agreed by the service', async () => {
  const session = host.session;
  await openPage(`${DIRECTORY}?filter_permissionTemplateName=General%20Staff`);
  await waitForText(session, 'Emma Clarke');
  await clickCss(session, '[data-testid="views-menu"]');
  await clickText(session, 'Save current view');
  await waitForText(session, 'Save View');
  await typeInto(session, '#save-view-form input[placeholder="e.g. My overdue items"]', 'Site staff only');
  await clickText(session, 'Save', { selector: '[role="dialog"] button' });
  await waitForText(session, 'View saved');
  assert.ok((await savedViewNames()).includes('Site staff only'));

  await openPage(DIRECTORY);
  await waitForText(session, 'Emma Clarke');
  await clickCss(session, '[data-testid="views-menu"]');
  await waitForText(session, 'Site staff only');
  await keepScreenshot(session, 'registers-views-menu');

  await clickCss(session, '[aria-label="Site staff only options"]');
  await clickText(session, 'Rename', { selector: '[role="menuitem"]' });
  await waitForText(session, 'Rename View');
  await typeInto(session, '#rename-view-form input', 'Site team');
  await clickText(session, 'Save', { selector: '[role="dialog"] button' });
  await waitForText(session, 'View renamed');
  await waitFor(async () => (await savedViewNames()).includes('Site team'), { what: 'the renamed view on the service' });

  await clickCss(session, '[data-testid="views-menu"]');
  await clickCss(session, '[aria-label="Site team options"]');
  await clickText(session, 'Delete', { selector: '[role="menuitem"]' });
  await waitForText(session, 'View deleted');
  await waitFor(async () => !(await savedViewNames()).includes('Site team'), { what: 'the view gone from the service' });
});

test("a person's name opens their card", async () => {
  const session = host.session;
  await openPage(DIRECTORY);
  await clickText(session, 'Emma Clarke', { selector: 'main button' });
  await waitForText(session, 'User Details');
  const text = await pageText(session);
  for (const expected of ['Site Manager', 'emma.clarke@harbourside.example', 'Member since', 'General Staff']) {
    assert.ok(text.includes(expected), `the card lacks "${expected}"`);
  }
  await new Promise((resolve) => setTimeout(resolve, 400));
  await keepScreenshot(session, 'registers-user-card');
});
