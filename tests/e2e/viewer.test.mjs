// The document viewer in the real window against the local service's demonstration documents:
// a several-page drawing shown by the page viewer in its sandboxed frame (page change, zoom, the
// drawing really drawn), the view page with tabs and split view, and the spreadsheet and image
// views of the preview dialog.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, keepScreenshot, pageText, waitForText } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { decodePng } from './lib/png.mjs';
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
let documents = [];

async function asSarah(path) {
  const answer = await serviceRequest(service, path, { headers: { Cookie: serviceCookie } });
  return { status: answer.status, body: answer.text ? JSON.parse(answer.text) : null };
}

before(async () => {
  service = await startService({ name: 'viewer-service', args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'] });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  serviceCookie = String(login.headers['set-cookie']).split(';')[0];

  // The project with the most demonstration documents is the one the suite works in.
  const layout = await asSarah(`/api/organisation/${HARBOURSIDE}/layout`);
  let most = -1;
  for (const project of layout.body.projects ?? []) {
    const id = project.id ?? project.projectId;
    const rows = (await asSarah(`/api/project/${HARBOURSIDE}/${id}/documents/register`)).body?.documents?.data ?? [];
    if (rows.length > most) [most, projectId, documents] = [rows.length, id, rows];
  }
  assert.ok(most > 0, 'the demonstration project has documents');

  host = await startAutomatedHost({
    name: 'viewer',
    dataDir: freshDir(),
    args: ['--service-url', service.url, '--extra-ca', service.caFile],
  });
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

const base = () => `/${HARBOURSIDE}/${projectId}/documents`;

// A PDF with at least `pages` pages.
async function pdfWithPages(pages) {
  for (const row of documents) {
    if (row.contentType !== 'application/pdf') continue;
    const count = await asSarah(`/api/documents/${row.id}/pagecount`);
    if ((count.body?.data?.pageCount ?? 0) >= pages) return row;
  }
  return null;
}

// How much of the frame's box is drawn: the share of dark pixels and of pixels that are neither
// white nor the viewer's grey background, from a screenshot cropped to the box.
async function frameInk(selector) {
  const rect = await host.session.execute(
    `const frame = document.querySelector(arguments[0]); if (!frame) return null;
     const r = frame.getBoundingClientRect(); const d = window.devicePixelRatio || 1;
     return { x: Math.round(r.x * d), y: Math.round(r.y * d), w: Math.round(r.width * d), h: Math.round(r.height * d) };`,
    [selector],
  );
  assert.ok(rect && rect.w > 100 && rect.h > 100, `the frame ${selector} has a size`);
  const { width, channels, pixels } = decodePng(await host.session.screenshot());
  let dark = 0;
  let white = 0;
  let total = 0;
  for (let y = rect.y; y < rect.y + rect.h; y += 2) {
    for (let x = rect.x; x < rect.x + rect.w; x += 2) {
      const p = (y * width + x) * channels;
      const luma = 0.2126 * pixels[p] + 0.7152 * pixels[p + 1] + 0.0722 * pixels[p + 2];
      total += 1;
      if (luma < 110) dark += 1;
      if (luma > 250) white += 1;
    }
  }
  return { dark: dark / total, white: white / total };
}

const indicator = () => host.session.execute(`return document.querySelector('[data-testid="page-indicator"]')?.textContent.trim() ?? ''`);
const zoomLevel = () => host.session.execute(`return document.querySelector('[data-testid="zoom-level"]')?.textContent.trim() ?? ''`);

test('a several-page drawing is drawn by the page viewer on the document page, pages and zoom follow the controls', async () => {
  const session = host.session;
  const drawing = await pdfWithPages(2);
  assert.ok(drawing, 'a PDF of two pages or more');
  const pages = (await asSarah(`/api/documents/${drawing.id}/pagecount`)).body.data.pageCount;
  await openPage(`${base()}/${drawing.id}`);
  await waitFor(async () => (await indicator()) === `Page 1 of ${pages}`, { what: 'the first page', timeout: 30_000 });
  // The frame is sandboxed to scripts only.
  const sandbox = await session.execute(`return document.querySelector('[data-testid="pdf-pane"] iframe').getAttribute('sandbox')`);
  assert.equal(sandbox, 'allow-scripts');

  await waitFor(async () => (await frameInk('[data-testid="pdf-pane"] iframe')).dark > 0.001, { what: 'ink on the page', timeout: 20_000 });
  const ink = await frameInk('[data-testid="pdf-pane"] iframe');
  assert.ok(ink.white > 0.2, `the page is mostly paper (${JSON.stringify(ink)})`);
  await keepScreenshot(session, 'viewer-document-page');

  await clickCss(session, 'button[aria-label="Next page"]');
  await waitFor(async () => (await indicator()) === `Page 2 of ${pages}`, { what: 'page 2' });

  const fitted = await zoomLevel();
  await clickCss(session, 'button[aria-label="Zoom in"]');
  await waitFor(async () => parseInt(await zoomLevel(), 10) > parseInt(fitted, 10), { what: `a zoom above ${fitted}` });
  // Below the fitted zoom the viewer does not go.
  for (let step = 0; step < 3; step += 1) await clickCss(session, 'button[aria-label="Zoom out"]');
  await waitFor(async () => (await zoomLevel()) === fitted, { what: `the zoom back at ${fitted}` });
  assert.equal(await indicator(), `Page 2 of ${pages}`);
  await keepScreenshot(session, 'viewer-document-page-2');
});

test('the view page opens two drawings in tabs and side by side, and the address keeps what is shown', async () => {
  const session = host.session;
  const drawing = await pdfWithPages(2);
  const other = documents.find((row) => row.contentType === 'application/pdf' && row.id !== drawing.id && row.documentNumber);
  assert.ok(other, 'a second PDF');
  await openPage(`${base()}/view?ids=${drawing.id},${other.id}&activeTab=${other.id}`);
  await waitFor(async () => (await session.execute('return document.title')) === 'View Documents (2) | Mavoli', { what: 'the window title' });
  await waitForText(session, `${other.documentNumber} - `);
  await waitFor(async () => /^Page 1 of \d+$/.test(await indicator()), { what: 'the active tab drawn', timeout: 30_000 });

  // Another tab, then split view with both documents.
  await clickCss(session, `[role="tab"][aria-selected="false"]`);
  await waitFor(async () => (await session.execute('return location.search')).includes(`activeTab=${drawing.id}`), { what: 'the tab in the address' });
  await waitFor(async () => /^Page 1 of \d+$/.test(await indicator()), { what: 'the first tab drawn', timeout: 30_000 });
  await clickCss(session, 'button[aria-label="Next page"]');
  await waitFor(async () => (await indicator()).startsWith('Page 2 of'), { what: 'page 2 of the first tab' });

  const splitButton = await session.execute(`return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Split View') ?? null`);
  assert.ok(splitButton, 'a Split View button');
  await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Split View').click()`);
  await waitFor(
    async () => {
      const search = await session.execute('return location.search');
      return search.includes('viewMode=split') && search.includes(`splitLeft=${drawing.id}`) && search.includes(`splitRight=${other.id}`);
    },
    { what: 'split view in the address' },
  );
  await waitFor(
    async () =>
      (await session.execute(
        `return [...document.querySelectorAll('[data-testid="page-indicator"]')].filter((e) => /^Page 1 of/.test(e.textContent.trim())).length`,
      )) === 2,
    { what: 'both sides drawn', timeout: 30_000 },
  );
  for (const side of ['left', 'right']) {
    const ink = await frameInk(`[data-testid="split-${side}"] iframe`);
    assert.ok(ink.dark > 0.001 && ink.white > 0.2, `the ${side} side shows a drawing (${JSON.stringify(ink)})`);
  }
  await keepScreenshot(session, 'viewer-split-view');
  await session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Exit Split View').click()`);
  await waitFor(async () => !(await session.execute('return location.search')).includes('viewMode=split'), { what: 'split view ended' });
});

test('the preview dialog shows a spreadsheet in its grid and an image as an image', async () => {
  const session = host.session;
  const sheet = documents.find((row) => /\.(xlsx|csv)$/i.test(row.fileName ?? ''));
  const image = documents.find((row) => /^image\/(png|jpeg|gif|webp)$/.test(row.contentType ?? ''));
  assert.ok(sheet && image, 'a spreadsheet and an image among the documents');

  await openPage(`${base()}/${sheet.id}`);
  await waitFor(
    () => session.execute(`return document.querySelectorAll('[data-testid="spreadsheet-view"] [role="gridcell"]').length`),
    { what: 'the spreadsheet grid', timeout: 30_000 },
  );
  const cells = await session.execute(
    `return [...document.querySelectorAll('[data-testid="spreadsheet-view"] [role="gridcell"]')].map((c) => c.textContent.trim()).filter(Boolean).length`,
  );
  assert.ok(cells > 3, `the grid shows values (${cells})`);
  assert.ok((await pageText(session)).includes('Sheet 1 of'));
  await keepScreenshot(session, 'viewer-spreadsheet');

  await openPage(`${base()}/${image.id}`);
  await waitFor(
    () => session.execute(`const i = document.querySelector('[data-testid="image-view"] img'); return !!i && i.complete && i.naturalWidth > 0`),
    { what: 'the image drawn', timeout: 30_000 },
  );
});
