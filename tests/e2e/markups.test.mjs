// Markups in the real window against the local service's demonstration drawing A-101 (a landscape
// A1 sheet, 1:100, with a 10 m scale bar and a 3 x 4 m store room): calibrate on the scale bar,
// measure a vertical and a horizontal length and the room's area, draw several kinds, save, load
// the page again and find them; comment on a markup with a mention.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { clickCss, keepScreenshot, pressKey, typeInto } from './lib/page-actions.mjs';
import { freshDir } from './lib/paths.mjs';
import { startService } from './lib/service.mjs';
import { serviceRequest } from './lib/service-http.mjs';
import { signInWithPassword } from './lib/shell.mjs';
import { waitFor } from './lib/wait.mjs';

const DEMO_PASSWORD = 'Mavoli-Demo-1';
const SARAH = 'sarah.mitchell@harbourside.example';
const HARBOURSIDE = '0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01';
// The sheet in points and where the demonstration drawing puts things on it.
const SHEET = { width: 2384, height: 1684 };
const SCALE_BAR = { x1: 140, x2: 423.5, y: 1560 };
const M = (423.5 - 140) / 10; // points per metre
const ROOM = { x: 520, y: 420, w: 3 * M, h: 4 * M };

let service;
let host;
let serviceCookie;
let projectId;
let sheetId;

async function asSarah(path, options = {}) {
  const answer = await serviceRequest(service, path, { ...options, headers: { Cookie: serviceCookie } });
  return { status: answer.status, body: answer.text ? JSON.parse(answer.text) : null };
}

before(async () => {
  service = await startService({ name: 'markups-service', args: ['--demo-password', DEMO_PASSWORD, '--fast-password-hashing'] });
  const login = await serviceRequest(service, '/api/auth/login', { method: 'POST', json: { email: SARAH, password: DEMO_PASSWORD } });
  assert.equal(login.status, 200, login.text);
  serviceCookie = String(login.headers['set-cookie']).split(';')[0];
  const layout = await asSarah(`/api/organisation/${HARBOURSIDE}/layout`);
  for (const project of layout.body.projects ?? []) {
    const id = project.id ?? project.projectId;
    const found = await asSarah('/api/documents/find-by-number', { method: 'POST', json: { documentNumbers: ['A-101'], projectId: id } });
    if (found.body?.results?.['A-101']) [projectId, sheetId] = [id, found.body.results['A-101'].id];
  }
  assert.ok(sheetId, 'the demonstration drawing A-101');

  host = await startAutomatedHost({ name: 'markups', dataDir: freshDir(), args: ['--service-url', service.url, '--extra-ca', service.caFile] });
  await waitForMounted(host.session);
  await signInWithPassword(host.session, SARAH, DEMO_PASSWORD);
  await waitFor(async () => (await host.session.execute('return location.pathname')) === '/dashboard', { what: 'the dashboard' });
});

after(async () => {
  await host?.close();
  await service?.stop();
});

async function openSheet() {
  await host.session.navigate(`${APP_ORIGIN}/${HARBOURSIDE}/${projectId}/documents/${sheetId}`);
  await waitForMounted(host.session);
  await waitFor(() => host.session.execute(`return document.querySelectorAll('[data-testid="markup-layer"] svg').length === 1`), {
    what: 'the markup layer over the page',
    timeout: 40_000,
  });
}

// Pointer events at sheet points (pt), in the layer's box.
async function gesture(kind, points) {
  await host.session.execute(
    `const [kind, points, sheet] = arguments;
     const svg = document.querySelector('[data-testid="markup-layer"] svg');
     const r = svg.getBoundingClientRect();
     const at = (p) => ({ clientX: r.left + (p[0] / sheet.width) * r.width, clientY: r.top + (p[1] / sheet.height) * r.height });
     const fire = (type, p, t) => svg.dispatchEvent(new PointerEvent(type, { ...at(p), bubbles: true, button: 0, buttons: 1, pointerId: 1, isPrimary: true }));
     if (kind === 'drag') { fire('pointerdown', points[0]); for (const p of points.slice(1)) fire('pointermove', p); fire('pointerup', points[points.length - 1]); }
     else for (const p of points) { fire('pointerdown', p); fire('pointerup', p); }`,
    [kind, points, SHEET],
  );
}

const labels = () =>
  host.session.execute(`return [...document.querySelectorAll('[data-testid="markup-layer"] g.markup text')].map((t) => t.textContent.trim()).filter(Boolean)`);
const markupCount = () => host.session.execute(`return document.querySelectorAll('[data-testid="markup-layer"] g.markup').length`);

async function tool(id) {
  await clickCss(host.session, `[data-tool="${id}"]`);
}

test('calibrating on the landscape sheet measures vertical, horizontal and area lengths correctly; markups survive a save and reload', async () => {
  const session = host.session;
  await openSheet();
  const before = await markupCount();
  const seeded = await labels();
  const zoom = () => session.execute(`return parseInt(document.querySelector('[data-testid="zoom-level"]')?.textContent ?? '0', 10)`);
  for (let step = 0; step < 25 && (await zoom()) < 200; step += 1) {
    const was = await zoom();
    await clickCss(session, 'button[aria-label="Zoom in"]');
    await waitFor(async () => (await zoom()) > was, { what: `a zoom above ${was} %` });
  }

  await tool('calibrate');
  await gesture('drag', [[SCALE_BAR.x1, SCALE_BAR.y], [SCALE_BAR.x2, SCALE_BAR.y]]);
  await typeInto(session, '[data-testid="calibration-length"]', '10');
  await session.execute(`[...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === 'Calibrate').click()`);

  await tool('linear');
  await gesture('drag', [[ROOM.x, ROOM.y], [ROOM.x, ROOM.y + ROOM.h]]);
  await gesture('drag', [[ROOM.x, ROOM.y + ROOM.h + 40], [ROOM.x + ROOM.w, ROOM.y + ROOM.h + 40]]);
  await tool('area');
  await gesture('click', [[ROOM.x, ROOM.y], [ROOM.x + ROOM.w, ROOM.y], [ROOM.x + ROOM.w, ROOM.y + ROOM.h], [ROOM.x, ROOM.y + ROOM.h]]);
  await pressKey(session, 'Enter');

  // Pointer positions are whole pixels, so the lengths read as exactly as the zoom allows: at 200 %
  // or more a pixel is under 1 % of the shortest length measured. Before measuring in page units a
  // vertical length on this sheet read about 1.41 times too long.
  await waitFor(async () => {
    const shown = await labels();
    return shown.length >= seeded.length + 3;
  }, { what: 'three new measurement labels' });
  const fresh = [...(await labels())];
  for (const old of seeded) fresh.splice(fresh.indexOf(old), 1);
  const value = (suffix) => fresh.filter((l) => l.endsWith(suffix) && !l.includes('cal.')).map((l) => parseFloat(l));
  const lengths = value(' m').sort((a, b) => a - b);
  const areas = value(' m²');
  assert.equal(lengths.length, 2, `two lengths among ${fresh.join(' | ')}`);
  assert.ok(Math.abs(lengths[0] - 3) < 0.03, `the 3 m side reads ${lengths[0]}`);
  assert.ok(Math.abs(lengths[1] - 4) < 0.04, `the 4 m side reads ${lengths[1]}`);
  assert.ok(Math.abs(areas[0] - 12) < 0.25, `the 3 x 4 m room reads ${areas[0]} m²`);
  assert.ok(fresh.includes('10 m (cal.)'), 'the calibration line is labelled');
  await keepScreenshot(session, 'markups-measured');

  // Several other kinds.
  await tool('rectangle');
  await gesture('drag', [[900, 300], [1100, 450]]);
  await tool('cloud');
  await gesture('drag', [[1200, 300], [1400, 450]]);
  await tool('arrow');
  await gesture('drag', [[900, 600], [1100, 700]]);
  await tool('pen');
  await gesture('drag', [[1200, 600], [1250, 650], [1300, 610], [1350, 680]]);
  await tool('count');
  await gesture('click', [[1500, 300]]);
  await tool('stamp');
  await gesture('click', [[1600, 800]]);
  const drawn = before + 10;
  await waitFor(async () => (await markupCount()) === drawn, { what: `${drawn} markups shown` });
  const unsaved = await session.execute(`return document.querySelector('[data-testid="unsaved-changes"]')?.textContent.trim()`);
  assert.equal(unsaved, '(10 unsaved changes)');
  await keepScreenshot(session, 'markups-drawn');

  await clickCss(session, '[data-testid="save-markups"]');
  await waitFor(() => session.execute(`return !document.querySelector('[data-testid="unsaved-changes"]')`), { what: 'everything saved' });
  const stored = await asSarah(`/api/documents/${sheetId}/annotations`);
  assert.equal(stored.body.data.length, drawn);

  await openSheet();
  await waitFor(async () => (await markupCount()) === drawn, { what: 'the markups back after reload', timeout: 30_000 });
  const shown = await labels();
  for (const label of fresh) assert.ok(shown.includes(label), `${label} after reload (${shown.join(', ')})`);
  await keepScreenshot(session, 'markups-reloaded');
});

test('a comment on a markup mentions a project member', async () => {
  const session = host.session;
  await openSheet();
  const target = await session.execute(
    `const g = [...document.querySelectorAll('[data-testid="markup-layer"] g.markup')].find((e) => !e.dataset.markupId.startsWith('draft_'));
     return g ? g.dataset.markupId : null`,
  );
  assert.ok(target, 'a saved markup');
  await session.execute(
    `const g = document.querySelector('[data-markup-id="' + arguments[0] + '"]');
     const r = g.getBoundingClientRect();
     const el = g.querySelector('rect, ellipse, path, polygon, polyline, line, circle') ?? g;
     el.dispatchEvent(new PointerEvent('pointerdown', { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, button: 0, pointerId: 2 }));
     el.dispatchEvent(new PointerEvent('pointerup', { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, button: 0, pointerId: 2 }));`,
    [target],
  );
  await session.execute(`[...document.querySelectorAll('[data-testid="markup-toolbar"] button')].find((b) => b.textContent.trim() === 'Annotations').click()`);
  await waitFor(() => session.execute(`return !!document.querySelector('[data-testid="markup-panel"]')`), { what: 'the side panel' });
  await session.execute(`[...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim() === 'Comments').click()`);
  await typeInto(session, '[data-testid="comment-input"]', 'Please check @');
  await waitFor(() => session.execute(`return document.querySelectorAll('[aria-label="People to mention"] [role="option"]').length > 0`), {
    what: 'people offered to mention',
  });
  await pressKey(session, 'Enter');
  await waitFor(async () => /@\[[^\]]+\]\([^)]+\)/.test(await session.execute(`return document.querySelector('[data-testid="comment-input"]').value`)), {
    what: 'the mention written into the comment',
  });
  await session.execute(`[...document.querySelectorAll('[data-testid="comments-panel"] button')].find((b) => b.textContent.trim() === 'Comment').click()`);
  await waitFor(() => session.execute(`return document.querySelectorAll('[data-testid="comment"] [data-mention]').length > 0`), { what: 'the comment with its mention' });
  const replies = await asSarah(`/api/documents/${sheetId}/annotations/${target}/replies`);
  assert.ok(replies.body.data.some((r) => /^Please check @\[[^\]]+\]\([^)]+\)/.test(r.content)), 'the stored comment carries the mention');
  await keepScreenshot(session, 'markups-comment');
});
