// Document upload in the real window against the local service: ten title-blocked PDFs and a Word
// file chosen through the file field; "AI Complete" reads number, title and revision from the PDFs;
// one is corrected; nine are registered and one parked; the temporary page lists the parked one and
// deletes it; three documents opened for bulk edit from the register and left with "Cancel" all
// still exist afterwards.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, clickText, keepScreenshot, typeInto, waitForText } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { serviceRequest } from './lib/service-http.mjs';
import { signInWithPassword } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';

let service;
let host;
let serviceCookie;
let projectId;
let fixtures;

async function asSarah(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: serviceCookie, ...(options.headers ?? {}) } });
  return { status: answer.status, body: answer.text ? JSON.parse(answer.text) : null };
}

const base = () => `/${HARBOURSIDE}/${projectId}/documents`;

before(async () => {
  service = await startService({ name: 'upload-service', args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'] });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  serviceCookie = String(login.headers['set-cookie']).split(';')[0];

  // The project with the most demonstration documents has its document settings.
  const layout = await asSarah(`/api/organisation/${HARBOURSIDE}/layout`);
  let most = -1;
  for (const project of layout.body.projects ?? []) {
    const id = project.id ?? project.projectId;
    const answer = await asSarah(`/api/project/${HARBOURSIDE}/${id}/documents/register`);
    const count = answer.body?.documents?.data?.length ?? 0;
    if (count > most) [most, projectId] = [count, id];
  }
  const made = await asSarah('/api/dev/documents/upload-fixtures', { method: 'POST', json: {} });
  assert.equal(made.status, 200, JSON.stringify(made.body));
  fixtures = made.body;
  assert.equal(fixtures.files.filter((name) => name.endsWith('.pdf')).length, 10, fixtures.files.join(', '));

  host = await startAutomatedHost({ name: 'document-upload', dataDir: freshDir(), args: ['--service-url', service.url, '--extra-ca', service.caFile] });
  await waitForMounted(host.session);
  await signInWithPassword(host.session, SARAH, DEMO_PASSWORD);
  await waitFor(async () => (await host.session.execute('return location.pathname')) === '/dashboard', { what: 'the dashboard' });
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function openPage(path) {
  await host.session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(host.session);
}

const statuses = () =>
  host.session.execute(
    `return Object.fromEntries([...document.querySelectorAll('[data-testid="upload-entry"]')].map((row) =>
       [row.dataset.name, row.querySelector('[data-testid="upload-status"]').dataset.status]))`,
  );

async function waitForStatuses(what, check, timeout = 60_000) {
  return waitFor(async () => {
    const now = await statuses();
    return check(now) ? now : null;
  }, { timeout, what });
}

async function tick(name, on) {
  await host.session.execute(
    `const [name, on] = arguments;
     const box = document.querySelector('[data-testid="upload-entry"][data-name="' + CSS.escape(name) + '"] input[type="checkbox"]');
     if (box.checked !== on) box.click();`,
    [name, on],
  );
}

const entryIds = async () => {
  const rows = await asSarah(`/api/project/${HARBOURSIDE}/${projectId}/documents/register`);
  return rows.body.documents.data;
};

test('ten PDFs and a Word file: AI Complete, one corrected, nine registered, one parked and deleted from the temporary page', async () => {
  const session = host.session;
  await openPage(`${base()}/upload`);
  await waitForText(session, 'Upload and edit documents for your project.');
  const field = await session.findElement('[data-testid="upload-file-input"]');
  await session.command('POST', `/element/${field.id}/value`, { text: fixtures.files.map((name) => join(fixtures.folder, name)).join('\n') });
  await waitForStatuses('eleven stored files', (now) => Object.keys(now).length === 11 && Object.values(now).every((status) => status === 'uploaded'));

  await clickCss(session, '[aria-label="Select all files"]');
  await clickCss(session, '[data-testid="upload-ai-complete"]');
  const docx = fixtures.files.find((name) => !name.endsWith('.pdf'));
  const read = await waitForStatuses(
    'the ten PDFs read',
    (now) => Object.entries(now).every(([name, status]) => (name === docx ? status === 'uploaded' : status === 'check')),
    180_000,
  );
  await keepScreenshot(session, 'document-upload-checked');
  assert.equal(read[docx], 'uploaded');

  // The details of an opened PDF carry what its title block says, not the provisional values.
  const first = fixtures.files.find((name) => name.endsWith('.pdf'));
  await clickCss(session, `[data-testid="upload-entry"][data-name="${first}"] button`);
  const number = await waitFor(async () => {
    const value = await session.execute(`return document.querySelector('[placeholder="Enter document number"]')?.value ?? ''`);
    return value && !value.startsWith('DOC-') ? value : null;
  }, { what: 'the extracted document number' });
  const title = await session.execute(`return document.querySelector('[placeholder="Enter document title"]').value`);
  assert.notEqual(title, first, 'the title comes from the title block, not the file name');
  assert.ok(await session.execute(`return document.querySelector('[placeholder="Enter revision"]').value !== ''`));

  // Correct the title of the first one.
  await typeInto(session, '[placeholder="Enter document title"]', `${title} (corrected)`);
  await waitForStatuses('the corrected entry unsaved', (now) => now[first] === 'unsaved');

  // The Word file goes; everything else is saved as Ready. (All are selected: the box clears them.)
  await clickCss(session, '[aria-label="Select all files"]');
  await tick(docx, true);
  await clickText(session, 'Remove');
  await waitForText(session, 'File deleted successfully');
  await clickCss(session, '[aria-label="Select all files"]');
  await clickCss(session, '[data-testid="upload-save-selected"]');
  await waitForStatuses('ten Ready', (now) => Object.keys(now).length === 10 && Object.values(now).every((status) => status === 'success'));

  const pdfs = fixtures.files.filter((name) => name.endsWith('.pdf'));
  const parked = pdfs.at(-1);
  await tick(parked, false);
  await clickText(session, 'Register (9)');
  await waitForText(session, 'Documents Registered Successfully');
  await clickText(session, 'Close', { selector: '[data-testid="upload-registered"] button' });
  const registered = (await asSarah(`/api/project/${HARBOURSIDE}/${projectId}/documents/register`)).body.documents.allDocuments;
  const mine = registered.filter((row) => pdfs.includes(row.fileName));
  assert.deepEqual(mine.map((row) => row.fileName).sort(), pdfs.filter((name) => name !== parked).sort());
  assert.ok(registered.some((row) => row.documentNumber === number), `${number} is in the register`);
  assert.ok(registered.some((row) => row.documentName === `${title} (corrected)`), 'the correction was saved');

  await clickCss(session, '[aria-label="Select all files"]');
  await clickCss(session, '[aria-label="Select all files"]');
  await tick(parked, true);
  await clickText(session, 'Save in Temporary Files (1)', { partial: true });
  await waitFor(async () => (await session.execute('return location.pathname')).endsWith('/documents/temporary'), { what: 'the temporary page' });
  await waitForText(session, 'Temporary Documents');
  const temporary = await asSarah(`/api/project/${HARBOURSIDE}/${projectId}/documents/temp`);
  const parkedRow = temporary.body.data.find((row) => row.fileName === parked);
  assert.ok(parkedRow, `the parked file is a temporary document: ${temporary.body.data.map((row) => row.fileName).join(', ')}`);
  const label = parkedRow.documentNumber || parkedRow.documentName;
  await waitFor(
    async () =>
      session.execute(
        `const label = arguments[0];
         const row = [...document.querySelectorAll('[data-testid="register-row"]')].find((row) => row.textContent.includes(label));
         const menu = row?.querySelector('[aria-label^="Actions for"]');
         if (!menu) return false;
         menu.scrollIntoView({ block: 'center' });
         return true;`,
        [label],
      ),
    { what: `the temporary row of ${label}` },
  );
  await keepScreenshot(session, 'document-upload-temporary');
  // The register's own scroller confuses the driver's hit test on row controls: the page clicks.
  await session.execute(`document.querySelector('[aria-label="Actions for ' + CSS.escape(arguments[0]) + '"]').click()`, [label]);
  await clickText(session, 'Delete', { selector: '[role="menuitem"]' });
  await waitForText(session, 'Document deleted successfully');
  const gone = await asSarah(`/api/documents/${parkedRow.id}`);
  assert.notEqual(gone.status, 200, 'the parked document is deleted');
});

test('bulk edit of three documents left with Cancel deletes none of them', async () => {
  const session = host.session;
  await openPage(`${base()}/register`);
  await waitFor(async () => (await session.execute(`return document.querySelectorAll('[data-testid="register-row"]').length`)) >= 3, {
    what: 'the register rows',
  });
  // Three rows ticked by the page's own click (the register's scroller confuses the driver's hit test).
  const numbers = await session.execute(
    `const rows = [...document.querySelectorAll('[data-testid="register-row"]')].filter((row) => row.querySelector('[aria-label="Select row"]')).slice(0, 3);
     rows.forEach((row) => row.querySelector('[aria-label="Select row"]').click());
     return rows.map((row) => row.textContent);`,
  );
  assert.equal(numbers.length, 3);
  await clickText(session, 'Bulk Edit', { selector: '[aria-label="Bulk actions"] button', partial: true });
  await waitFor(async () => (await session.execute('return location.search')) === '?mode=edit', { what: 'the upload page in edit mode' });
  const handedOver = await waitFor(async () => {
    const names = await session.execute(`return [...document.querySelectorAll('[data-testid="upload-entry"]')].map((row) => row.dataset.name)`);
    return names.length === 3 ? names : null;
  }, { what: 'three entries to edit' });
  const rows = (await entryIds()).filter((row) => handedOver.includes(row.fileName) || handedOver.includes(row.documentName));
  assert.equal(rows.length, 3, handedOver.join(', '));
  await waitForText(session, 'Loaded 3 documents for editing');
  await waitFor(async () => Object.keys(await statuses()).length === 3, { what: 'three entries' });
  await clickText(session, 'Cancel', { selector: '[data-testid="upload-actions"] button' });
  await waitFor(async () => (await session.execute('return location.pathname')).endsWith('/documents/register'), { what: 'the register' });
  for (const row of rows) {
    const still = await asSarah(`/api/documents/${row.id}`);
    assert.equal(still.status, 200, `${row.documentNumber} still exists`);
  }
});
