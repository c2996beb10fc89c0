// The embedded page shell: theme decided before the interface runs, start-up overlay taken away
// once the interface mounts, and unknown paths served the shell so the router can show them.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { APP_ORIGIN, startAutomatedHost, STARTUP_OVERLAY, waitForMounted } from './lib/host.mjs';
import { artifactPath } from './lib/paths.mjs';
import { invokeHost } from './lib/shell.mjs';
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

test('a same-origin frame holds no bridge token and its calls are refused', async () => {
  // The frame is the page's own origin, so the page can reach into it; what it sends still goes out
  // as the frame's message, without the token only the top frame's bridge holds.
  const seen = await host.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const frame = document.createElement('iframe');
     frame.style.display = 'none';
     document.body.append(frame);
     const inner = frame.contentWindow;
     const outcome = { frameHasBridge: typeof inner.__MAVOLI__ !== 'undefined' };
     const handler = inner.webkit && inner.webkit.messageHandlers && inner.webkit.messageHandlers.mavoli;
     if (!handler) {
       frame.remove();
       done({ ...outcome, answer: 'no message handler in the frame' });
     } else {
       handler.postMessage({ cmd: 'app.version', args: {} }).then(
         (value) => { frame.remove(); done({ ...outcome, answer: 'answered ' + JSON.stringify(value) }); },
         (error) => { frame.remove(); done({ ...outcome, answer: 'refused: ' + String(error && error.message) }); });
     }`,
    [],
    15_000,
  );
  assert.equal(seen.frameHasBridge, false, 'the bridge script reached a sub-frame');
  assert.ok(
    seen.answer === 'refused: command app.version not allowed' || seen.answer === 'no message handler in the frame',
    `a frame without the token was answered: ${seen.answer}`,
  );
});

// Commands whose effect does not depend on their arguments (they act on the calling window, end or
// restart the program) are left out; every other granted command gets each bad argument set.
const SWEPT_COMMANDS = [
  'app.version', 'app.name', 'app.identifier', 'app.shell_version', 'app.package_kind',
  'event.emit', 'event.emit_to', 'event.listen', 'event.unlisten', 'deep_link.get_current',
  'http.fetch', 'http.fetch_send', 'http.fetch_read_body', 'http.fetch_cancel', 'http.fetch_cancel_body',
  'shell.open', 'notification.is_permission_granted', 'notification.permission_state', 'notification.notify',
  'notification.cancel', 'notification.get_active', 'notification.remove_active',
  'updater.download', 'updater.install', 'window_state.filename', 'window_state.restore_state',
  'window.get_all_windows', 'window.inner_size', 'window.outer_position', 'window.is_maximized',
  'window.is_visible', 'window.title', 'window.scale_factor', 'webview.create_webview_window',
  'webview.get_all_webviews', 'webview.webview_size', 'webview.set_webview_zoom', 'menu.new', 'tray.new',
  'image.from_path', 'path.resolve_directory', 'path.join', 'path.basename', 'resources.close',
];

test('bad arguments to any command are refused or answered, and the program carries on', async () => {
  const lone = '\uD800';
  const badArgumentSets = [
    [1, 2],
    'text',
    1e308,
    {
      label: lone, url: `https://x/${lone}`, event: lone, target: { label: 7 }, payload: { [lone]: '\uDFFF' },
      value: 1e308, code: -1e308, rid: 1e308, bodyId: -1, title: lone, body: lone, path: lone, paths: [lone, 1e308],
      width: 1e308, height: 0.5, minWidth: 1e308, options: { label: `window-${lone}`, width: 1e308, url: lone },
    },
  ];
  const unanswered = await host.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const [commands, argumentSets] = [arguments[0], arguments[1]];
     const withLimit = (promise) => Promise.race([
       promise.then(() => 'answered', () => 'answered'),
       new Promise((resolve) => setTimeout(() => resolve('no answer'), 5000)),
     ]);
     const calls = [];
     for (const command of commands)
       for (const [i, args] of argumentSets.entries())
         calls.push(withLimit(window.__MAVOLI__.invoke(command, args)).then((r) => r === 'answered' ? null : command + ' #' + i));
     Promise.all(calls).then((results) => done(results.filter(Boolean)));`,
    [SWEPT_COMMANDS, badArgumentSets],
    60_000,
  );
  assert.deepEqual(unanswered, [], 'calls that never got an answer');
  assert.equal(typeof (await invokeHost(host.session, 'app.version')), 'string', 'the program stopped answering');
});
