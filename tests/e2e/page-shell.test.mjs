// The embedded page shell: theme decided before the interface runs, start-up overlay taken away
// once the interface mounts, and unknown paths served the shell so the router can show them.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, STARTUP_OVERLAY, waitForMounted } from './lib/host.mjs';
import { artifactPath } from './lib/paths.mjs';
import { meanLuma } from './lib/png.mjs';

let host;
before(async () => {
  host = await startAutomatedHost({ name: 'page-shell' });
  await waitForMounted(host.session);
});
after(() => host?.close());

async function reloadWithStoredTheme(session, theme) {
  await session.execute(
    'if (arguments[0] === null) localStorage.removeItem("theme"); else localStorage.setItem("theme", arguments[0]);',
    [theme],
  );
  await session.refresh();
  await waitForMounted(session);
}

function readRootTheme(session) {
  return session.execute(`
    const root = document.documentElement;
    return {
      dark: root.classList.contains('dark'),
      dataTheme: root.getAttribute('data-theme'),
      systemPrefersDark: matchMedia('(prefers-color-scheme: dark)').matches,
      themeColour: document.querySelector('meta[name="theme-color"]')?.getAttribute('content') ?? null,
    };`);
}

test('the page shell carries the start-up overlay that mounting removes', async () => {
  // The overlay belongs to the shell itself; after mount it must be gone from the live document.
  const shellHasOverlay = await host.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     fetch('/index.html').then((r) => r.text())
       .then((html) => done(new DOMParser().parseFromString(html, 'text/html').querySelector(arguments[0]) !== null))
       .catch((e) => done('error: ' + e.message));`,
    [STARTUP_OVERLAY],
  );
  assert.equal(shellHasOverlay, true, `index.html has no element matching ${STARTUP_OVERLAY}`);
  assert.equal(await host.session.execute('return document.querySelector(arguments[0])', [STARTUP_OVERLAY]), null);
  // The shell shows the desktop overlay only when the host's bridge object exists before any
  // page script runs; this class records that decision.
  assert.equal(await host.session.execute("return document.documentElement.classList.contains('startup-desktop')"), true);
});

test('the stored theme decides dark or light before and after mount', async () => {
  const luma = {};
  for (const { stored, expectDark } of [
    { stored: 'dark', expectDark: true },
    { stored: 'light', expectDark: false },
    { stored: 'system', expectDark: 'system' },
    { stored: null, expectDark: 'system' },
  ]) {
    await reloadWithStoredTheme(host.session, stored);
    const theme = await readRootTheme(host.session);
    const wantDark = expectDark === 'system' ? theme.systemPrefersDark : expectDark;
    assert.equal(theme.dark, wantDark, `stored theme ${stored}: dark class`);
    assert.equal(theme.dataTheme, stored ?? 'system', `stored theme ${stored}: data-theme`);
    assert.equal(theme.themeColour, '#646cff');

    const png = await host.session.screenshot();
    writeFileSync(artifactPath(`page-shell-theme-${stored ?? 'absent'}.png`), png);
    luma[stored ?? 'absent'] = meanLuma(png);
  }
  // The screenshots are there for people; the comparison makes sure "dark" is really drawn dark.
  assert.ok(luma.dark < luma.light - 60, `dark page not darker than light page: ${JSON.stringify(luma)}`);
});

test('paths that are no file get the page shell and the router draws a page', async () => {
  await host.session.navigate(`${APP_ORIGIN}/auth/native-callback`);
  await waitForMounted(host.session);
  assert.equal(await host.session.url(), `${APP_ORIGIN}/auth/native-callback`);
  const page = await host.session.execute(`
    return {
      entryScript: [...document.scripts].some((s) => (s.src + s.textContent).includes('/_app/immutable/entry/')),
      text: document.body.innerText.trim(),
    };`);
  assert.ok(page.entryScript, 'the document served for the route is not the page shell');
  assert.notEqual(page.text, '', 'the router drew nothing for /auth/native-callback');

  // The same fallback answers fetches of missing files, so a lost file is never a transport error.
  const served = await host.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    Promise.all(['/auth/native-callback', '/no/such/file.js', '/index.html'].map((path) =>
      fetch(path).then(async (r) => ({ path, status: r.status, body: await r.text() }))))
      .then(done, (e) => done('error: ' + e.message));`);
  assert.ok(Array.isArray(served), String(served));
  const shell = served.find((r) => r.path === '/index.html').body;
  for (const { path, status, body } of served) {
    assert.equal(status, 200, `${path} status`);
    assert.equal(body, shell, `${path} is not answered with the page shell`);
  }
});
