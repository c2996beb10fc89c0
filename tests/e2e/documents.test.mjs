// The document register in the real window, on the demonstration documents of the local service
// (real PDFs with several revisions, images, a spreadsheet): the list grouped by discipline and
// searched, a document opened in the preview dialog and on its own page, a download saved under
// its name, three documents superseded with three files (each new revision keeping its document's
// own notes and type), one marked obsolete, two PDFs combined into one, and a public link shared
// and opened signed out.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import {
  clickCss,
  clickText,
  currentAddress,
  keepScreenshot,
  pageText,
  waitForText,
} from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { serviceRequest } from './lib/service-http.mjs';
import { signInWithPassword, signOutFromUserMenu } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';
import { Element } from './lib/webdriver.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

let service;
let host;
let dataDir;
let serviceCookie;
let projectId;

async function asSarah(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: serviceCookie, ...(options.headers ?? {}) } });
  return { status: answer.status, headers: answer.headers, body: answer.text ? JSON.parse(answer.text) : null };
}

const registerPath = () => `/api/project/${HARBOURSIDE}/${projectId}/documents/register`;
const registerAddress = () => `/${HARBOURSIDE}/${projectId}/documents/register`;
const register = async () => (await asSarah(registerPath())).body;

before(async () => {
  service = await startService({
    name: 'documents-service',
    args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'],
  });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  serviceCookie = String(login.headers['set-cookie']).split(';')[0];

  // The project with the most demonstration documents is the one the suite works in.
  const layout = await asSarah(`/api/organisation/${HARBOURSIDE}/layout`);
  let most = -1;
  for (const project of layout.body.projects ?? []) {
    project.id ??= project.projectId;
    const answer = await asSarah(`/api/project/${HARBOURSIDE}/${project.id}/documents/register`);
    const count = answer.body?.documents?.data?.length ?? 0;
    if (count > most) [most, projectId] = [count, project.id];
  }
  assert.ok(most >= 20, `the demonstration project has ${most} documents`);

  dataDir = freshDir();
  host = await startAutomatedHost({
    name: 'documents',
    dataDir,
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
  await waitForMounted(host.session);
  await signInWithPassword(host.session, SARAH, DEMO_PASSWORD);
  await waitFor(async () => (await host.session.execute('return location.pathname')) === '/dashboard', {
    what: 'the dashboard after signing in',
  });
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function openPage(path) {
  await host.session.navigate(`${APP_ORIGIN}${path}`);
  await waitForMounted(host.session);
}

async function openRegister(search = '') {
  await openPage(search ? `${registerAddress()}?search=${encodeURIComponent(search)}` : registerAddress());
  await waitForText(host.session, 'Documents Register');
  await waitFor(async () => (await rowCount()) > 0, { what: 'the register rows' });
}

const rowCount = () => host.session.execute('return document.querySelectorAll(\'[data-testid="register-row"]\').length');

// A row shows a number when one of its cells reads exactly that number (another row's title or notes may
// name it too: the demonstration's drawings refer to each other).
const SHOWS_NUMBER = `const showsNumber = (row, number) =>
  [...row.querySelectorAll('*')].some((cell) => cell.children.length === 0 && cell.textContent.trim() === number);`;

// The register row showing `number`, as a driver element of the control `css` inside it.
async function inRow(number, css) {
  const found = await waitFor(
    async () =>
      host.session.execute(
        `const [number, css] = arguments;
         ${SHOWS_NUMBER}
         for (const row of document.querySelectorAll('[data-testid="register-row"]')) {
           if (!showsNumber(row, number)) continue;
           const control = row.querySelector(css);
           if (!control) continue;
           control.scrollIntoView({ block: 'center' });
           return control;
         }
         return null;`,
        [number, css],
      ),
    { what: `${css} in the row of ${number}` },
  );
  return new Element(host.session, found[ELEMENT_KEY]);
}

// The data rows the window shows right now (the register draws only the rows in view).
async function shownRows(rows) {
  const shown = await host.session.execute(
    `const numbers = arguments[0];
     ${SHOWS_NUMBER}
     const rows = [...document.querySelectorAll('[data-testid="register-row"]')];
     return numbers.filter((number) => rows.some((row) => showsNumber(row, number)));`,
    [rows.map((row) => row.documentNumber).filter(Boolean)],
  );
  return rows.filter((row) => row.documentNumber && shown.includes(row.documentNumber));
}

// Clicks a control in a row; a control the driver calls not interactable (the register's own
// scroller and sticky parts confuse its hit test) gets the click from the page instead.
async function clickInRow(number, css) {
  const control = await inRow(number, css);
  try {
    await control.click();
  } catch (error) {
    if (!/not interactable/.test(String(error.message))) throw error;
    await host.session.execute('arguments[0].click()', [{ [ELEMENT_KEY]: control.id }]);
  }
}

async function selectRows(numbers) {
  for (const number of numbers) await clickInRow(number, '[aria-label="Select row"]');
}

async function bulkAction(label) {
  await clickText(host.session, label, { selector: '[aria-label="Bulk actions"] button', partial: true });
}

async function rowMenu(number, item) {
  await clickInRow(number, '[aria-label^="Actions for"]');
  await clickText(host.session, item, { selector: '[role="menuitem"]' });
}

// Files the download folder gained since `before` (names), waiting until one is complete.
async function newDownload(before, what) {
  const folder = join(dataDir, 'downloads');
  return waitFor(
    () => {
      if (!existsSync(folder)) return null;
      const added = readdirSync(folder).filter((name) => !before.includes(name) && !name.endsWith('.part'));
      const done = added.find((name) => statSync(join(folder, name)).size > 0);
      return done ? join(folder, done) : null;
    },
    { timeout: 30_000, what },
  );
}
const downloads = () => {
  const folder = join(dataDir, 'downloads');
  return existsSync(folder) ? readdirSync(folder) : [];
};

const pdfPages = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))?.[1]);

// A small one-page PDF naming `label`, with a correct cross-reference table.
function onePagePdf(label) {
  const stream = `BT /F1 24 Tf 72 720 Td (${label}) Tj ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  let body = '%PDF-1.4\n';
  const offsets = objects.map((object, index) => {
    const offset = body.length;
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
    return offset;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  body += offsets.map((offset) => `${String(offset).padStart(10, '0')} 00000 n \n`).join('');
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1');
}

// Chooses files for the file field `css` as a person would: the files are written to disk and their
// paths typed into the field through the driver. [{ name, bytes }]; resolves with how many it holds.
async function chooseFiles(css, files) {
  const folder = freshDir('chosen');
  const paths = files.map(({ name, bytes }) => {
    const path = join(folder, name);
    writeFileSync(path, bytes);
    return path;
  });
  const field = await host.session.findElement(css);
  await host.session.command('POST', `/element/${field.id}/value`, { text: paths.join('\n') });
  return paths.length;
}

test('the register lists the current revisions grouped by discipline and finds a document by its number', async () => {
  const session = host.session;
  const data = await register();
  const current = data.documents.data;
  assert.ok(data.documents.allDocuments.length > current.length, 'older revisions exist');
  await openRegister();
  const groups = await session.execute(
    `return [...document.querySelectorAll('[data-testid="register-group-row"]')].map((row) => row.textContent)`,
  );
  const disciplines = [...new Set(current.map((row) => row.discipline).filter(Boolean))];
  assert.ok(disciplines.length >= 4, disciplines.join(', '));
  // The register draws only the groups in view: at least two, each headed by a discipline of the data.
  assert.ok(groups.length >= 2, `groups shown: ${groups.join(' | ')}`);
  for (const group of groups) {
    assert.ok(disciplines.some((discipline) => group.trim().startsWith(discipline)), `a group of no discipline: ${group}`);
  }
  await keepScreenshot(session, 'documents-register');

  const target = current.find((row) => row.documentNumber && row.discipline);
  await openRegister(target.documentNumber);
  await waitFor(async () => (await rowCount()) === 1, { what: `one row for ${target.documentNumber}` });
  assert.ok((await pageText(session)).includes(target.documentName));
});

test('a several-page PDF opens in the preview dialog and its document page shows its revisions', async () => {
  const session = host.session;
  const data = await register();
  // A current PDF with several revisions and more than one page.
  let chosen = null;
  for (const row of data.documents.data) {
    if (!(row.contentType === 'application/pdf') || (data.revisionHistory[row.documentNumber] ?? []).length < 2) continue;
    const count = await asSarah(`/api/documents/${row.id}/pagecount`);
    if (count.body.data.pageCount > 1) {
      chosen = row;
      break;
    }
  }
  assert.ok(chosen, 'a several-page PDF with revisions');
  await openRegister(chosen.documentNumber);
  await waitFor(async () => (await rowCount()) === 1, { what: 'the chosen row' });
  await clickInRow(chosen.documentNumber, 'button');
  await waitFor(
    () =>
      session.execute(
        `return /^Page 1 of \\d+$/.test(document.querySelector('[data-testid="document-preview"] [data-testid="page-indicator"]')?.textContent.trim() ?? '')`,
      ),
    { what: 'the PDF in the preview dialog', timeout: 30_000 },
  );
  // The engine's PDF viewer may run its scripts, but the frame never gets the page's origin.
  const sandbox = await session.execute(`return document.querySelector('[data-testid="document-preview"] iframe').getAttribute('sandbox')`);
  assert.equal(typeof sandbox, 'string', 'the frame is sandboxed');
  assert.ok(!sandbox.split(/\s+/).includes('allow-same-origin'), `no same-origin rights: "${sandbox}"`);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await keepScreenshot(session, 'documents-preview-dialog');

  await openPage(`/${HARBOURSIDE}/${projectId}/documents/${chosen.id}`);
  await waitForText(session, 'Revisions');
  const revisions = data.revisionHistory[chosen.documentNumber];
  for (const revision of revisions) await waitForText(session, `Rev. ${revision.revision}`);
  await clickText(session, 'Properties', { selector: '[role="tab"]' });
  await waitForText(session, 'Document Properties');
  assert.ok((await pageText(session)).includes(chosen.documentNumber));
  await keepScreenshot(session, 'documents-document-page');
});

test('a download is saved under the name the service gives it', async () => {
  const data = await register();
  const row = data.documents.data.find((entry) => entry.contentType === 'application/pdf');
  await openRegister(row.documentNumber);
  await waitFor(async () => (await rowCount()) === 1, { what: 'the row to download' });
  const before = downloads();
  await rowMenu(row.documentNumber, 'Download');
  const file = await newDownload(before, `the download of ${row.fileName}`);
  assert.equal(file.split('/').pop(), row.fileName);
  assert.equal(readFileSync(file).subarray(0, 5).toString('latin1'), '%PDF-');
});

test('three documents superseded with three files get their next revisions and keep their own notes and type', async () => {
  const session = host.session;
  const data = await register();
  // Drawing sets with lettered revisions (the short-numbered viewer sheets, which carry markups, stay as they
  // are), shown through the register's revision filter so that enough of them are in view.
  const lettered = data.documents.data.filter(
    (row) => row.contentType === 'application/pdf' && /^[A-Y]$/.test(row.revision ?? '') && !/^[A-Z]-\d+$/.test(row.documentNumber ?? ''),
  );
  const letters = [...new Set(lettered.map((row) => row.revision))].sort();
  await openPage(`${registerAddress()}?filter_revision=${encodeURIComponent(letters.join(','))}`);
  await waitForText(host.session, 'Documents Register');
  await waitFor(async () => (await rowCount()) > 0, { what: 'the register rows' });
  const picked = (await shownRows(lettered)).slice(0, 3);
  assert.equal(picked.length, 3, 'three lettered PDFs in view');
  const records = {};
  for (const row of picked) records[row.documentNumber] = (await asSarah(`/api/documents/${row.id}`)).body.data;

  await selectRows(picked.map((row) => row.documentNumber));
  await bulkAction('Bulk Supersede');
  await waitForText(session, 'Bulk Supersede Documents');
  await waitFor(async () => (await session.execute(`return document.querySelectorAll('[data-testid="supersede-card"]').length`)) === 3, {
    what: 'three cards',
  });
  const files = picked.map((row) => ({ name: `${row.documentNumber}-next.pdf`, bytes: onePagePdf(row.documentNumber) }));
  assert.equal(await chooseFiles('[data-testid="supersede-files"]', files), 3);
  const assigned = await session.execute(
    `return [...document.querySelectorAll('[data-testid="supersede-card-file-name"]')].map((el) => el.textContent.trim())`,
  );
  assert.deepEqual(assigned, files.map((file) => file.name));
  await keepScreenshot(session, 'documents-bulk-supersede');

  await clickText(session, 'Supersede Documents', { selector: '[data-testid="bulk-supersede"] button' });
  await waitForText(session, 'Successfully superseded 3 document(s)', { timeout: 60_000 });
  await waitFor(async () => (await currentAddress(session)).split('?')[0].endsWith('/documents/register'), { what: 'the register again' });

  const after = await register();
  for (const row of picked) {
    const next = String.fromCharCode(row.revision.charCodeAt(0) + 1);
    const current = after.documents.data.find((entry) => entry.documentNumber === row.documentNumber);
    assert.equal(current.revision, next, `${row.documentNumber} is at revision ${current.revision}`);
    assert.equal(current.fileName, `${row.documentNumber}-next.pdf`);
    const record = (await asSarah(`/api/documents/${current.id}`)).body.data;
    const old = records[row.documentNumber];
    assert.equal(record.notes, old.notes, `${row.documentNumber} keeps its notes`);
    assert.equal(record.typeId, old.typeId, `${row.documentNumber} keeps its type`);
    assert.equal(record.authorOrganisationId, old.authorOrganisationId);
    // The superseded record stays, now as an older revision.
    assert.ok(after.documents.allDocuments.some((entry) => entry.id === row.id && entry.isOlderRevision));
    assert.equal(after.revisionHistory[row.documentNumber].length, data.revisionHistory[row.documentNumber].length + 1);
  }
});

test('a document marked obsolete leaves the current list and stays in the history', async () => {
  const data = await register();
  const row = data.documents.data.find((entry) => entry.documentNumber && !entry.obsolete);
  await openRegister(row.documentNumber);
  await waitFor(async () => (await rowCount()) === 1, { what: 'the row to mark' });
  await rowMenu(row.documentNumber, 'Mark Obsolete');
  await waitFor(async () => !(await register()).documents.data.some((entry) => entry.id === row.id), {
    what: `${row.documentNumber} gone from the current list`,
  });
  const after = await register();
  assert.ok(after.documents.allDocuments.some((entry) => entry.id === row.id && Number(entry.obsolete) === 1));
});

test('two PDFs downloaded as one PDF hold the pages of both', async () => {
  const data = await register();
  await openRegister();
  const pdfs = (await shownRows(data.documents.data.filter((row) => row.contentType === 'application/pdf'))).slice(0, 2);
  const pages = [];
  for (const row of pdfs) pages.push((await asSarah(`/api/documents/${row.id}/pagecount`)).body.data.pageCount);
  await selectRows(pdfs.map((row) => row.documentNumber));
  const before = downloads();
  await bulkAction('Download as Single PDF');
  const file = await newDownload(before, 'the combined PDF');
  await waitForText(host.session, 'PDFs combined successfully');
  assert.equal(pdfPages(file), pages[0] + pages[1]);
});

test('a public link is shared and its page opens without a session, serving only its own documents', async () => {
  const session = host.session;
  const data = await register();
  await openRegister();
  const shared = (await shownRows(data.documents.data.filter((row) => row.contentType === 'application/pdf'))).slice(2, 4);
  assert.equal(shared.length, 2);
  const other = data.documents.data.find((row) => !shared.some((entry) => entry.id === row.id));
  await selectRows(shared.map((row) => row.documentNumber));
  await bulkAction('Public Link');
  await waitForText(session, 'Create Public Link');
  await clickText(session, 'Create Link', { selector: '[role="dialog"] button' });
  await waitForText(session, 'Public link created successfully');
  const link = await waitFor(
    () => session.execute(`const box = document.querySelector('input[aria-label="Public Link"]'); return box && box.value;`),
    { what: 'the public link' },
  );
  // On the desktop the link is the service's own address, so it opens in any browser.
  assert.ok(link.startsWith(`${service.url}/public/`), link);
  const token = link.slice(`${service.url}/public/`.length);
  await keepScreenshot(session, 'documents-public-link');
  await clickText(session, 'Done', { selector: '[role="dialog"] button' });

  // Without a session the link serves its documents and nothing else.
  const page = await serviceRequest(service, `/api/public/documents/${encodeURIComponent(token)}`);
  assert.equal(page.status, 200, page.text);
  assert.deepEqual(JSON.parse(page.text).documents.map((entry) => entry.id).sort(), shared.map((row) => row.id).sort());
  const refused = await serviceRequest(service, `/api/files/download?documentId=${other.id}&token=${encodeURIComponent(token)}`);
  assert.notEqual(refused.status, 200);

  await signOutFromUserMenu(session);
  await openPage(`/public/${encodeURIComponent(token)}`);
  await waitForText(session, 'Shared Documents');
  await waitForText(session, 'Project Information');
  const text = await pageText(session);
  for (const row of shared) assert.ok(text.includes(row.documentNumber), `the page lists ${row.documentNumber}`);
  assert.match(text, /2 documents shared from/);
  assert.match(text, /Expires in (7|6) days/);
  await keepScreenshot(session, 'documents-public-page');

  const before = downloads();
  await clickCss(session, `button[aria-label^="Download ${shared[0].documentNumber}"]`);
  const file = await newDownload(before, 'the shared document');
  assert.equal(readFileSync(file).subarray(0, 5).toString('latin1'), '%PDF-');
});
