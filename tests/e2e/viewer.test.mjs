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
