// Later launches hand their arguments to the running copy: mavoli:// links reach the page as
// "deep-link-received" events (and a single link also as the deep-link facility's opened-URL
// report), in order; the later launch itself always ends with status 0 and never opens a window.
import assert from 'node:assert/strict';
import { existsSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { secondLaunch, startAutomatedHost, waitForMounted } from './lib/host.mjs';
import { waitFor } from './lib/wait.mjs';
import { focusedWindow, mainWindowOf, visibleWindowsOf } from './lib/x11.mjs';

let host;
before(async () => {
  host = await startAutomatedHost({ name: 'deep-links', singleInstance: true });
  await waitForMounted(host.session);
  // Recorded from the host's own dispatch, independent of how the interface shows links.
  await host.session.execute(`
    window.__e2eHostEvents = [];
    window.addEventListener('mavoli:event', (e) => window.__e2eHostEvents.push(e.detail));`);
});
after(() => host?.close());

const hostEvents = () => host.session.execute('return window.__e2eHostEvents');
const linksReceived = (events) => events.filter((e) => e.event === 'deep-link-received').map((e) => e.payload);
const urlsOpened = (events) => events.filter((e) => e.event === 'deep-link://new-url').map((e) => e.payload);

async function launchAndCollect(args, settledWhen) {
  const before = (await hostEvents()).length;
  const result = await secondLaunch(host.dataDir, args);
  assert.equal(result.code, 0, `second launch ${JSON.stringify(args)} exit status; stderr: ${result.stderr}`);
  return waitFor(
    async () => {
      const events = (await hostEvents()).slice(before);
      return settledWhen(events) && events;
    },
    { timeout: 10_000, what: `events from launch ${JSON.stringify(args)}` },
  );
}

// Where the interface's link router took the window: the path and query of the link.
function currentLocation() {
  return host.session.execute('return location.pathname + location.search');
}

test("a later launch leaves the running copy's files alone", async () => {
  // What the running copy's cookie store looks like mid-save: its temp file next to the store.
  const inProgress = join(host.dataDir, 'cache', '.cookies.e2eSav');
  writeFileSync(inProgress, 'cookies being written');
  const result = await secondLaunch(host.dataDir, []);
  assert.equal(result.code, 0, `second launch exit status; stderr: ${result.stderr}`);
  assert.ok(existsSync(inProgress), 'the later launch deleted the running copy\'s cookie temp file');
  unlinkSync(inProgress);
});

test('a single link is delivered once as a link and once as an opened URL', async () => {
  // Links point at pages the interface has, so the router navigates inside the loaded page and the
  // recorder installed above keeps listening (an unknown path is loaded as a new document).
  const link = 'mavoli://e2e/dashboard?tab=documents';
  const events = await launchAndCollect([link], (evs) => linksReceived(evs).length >= 1 && urlsOpened(evs).length >= 1);
  assert.deepEqual(linksReceived(events), [link]);
  assert.deepEqual(urlsOpened(events), [[link]]);
  await waitFor(async () => (await currentLocation()) === '/dashboard?tab=documents', {
    what: 'the link router to open /dashboard?tab=documents in the window',
  });
});

test('several links arrive one event each, in the order given', async () => {
  const links = ['mavoli://e2e/dashboard?order=1', 'mavoli://e2e/dashboard?order=2', 'mavoli://e2e/dashboard?order=3'];
  const events = await launchAndCollect(links, (evs) => linksReceived(evs).length >= links.length);
  assert.deepEqual(linksReceived(events), links);
  // Only a launch with exactly one link is an opened URL for the deep-link facility.
  assert.deepEqual(urlsOpened(events), []);
  // Each link is opened in turn, so the window ends on the last one.
  await waitFor(async () => (await currentLocation()) === '/dashboard?order=3', {
    what: 'the link router to open the last link',
  });
});

test('only arguments starting with the exact bytes "mavoli://" become link events', async () => {
  // A lone "mavoli:/x" is still a mavoli: URL to the deep-link facility, whose opened-URL report
  // makes the router load "/x" as a new document; pairing it keeps this page (and its recorder).
  for (const args of [['mavoli:/x', 'x'], ['MAVOLI://x'], ['mavoli:', 'Mavoli://x', 'https://e2e.invalid/x', 'x']]) {
    const result = await secondLaunch(host.dataDir, args);
    assert.equal(result.code, 0, `launch ${JSON.stringify(args)}; stderr: ${result.stderr}`);
  }
  // Launches are handled in order, so once the sentinel is in, the launches above were handled.
  const sentinel = 'mavoli://e2e/dashboard?sentinel=1';
  const events = await launchAndCollect([sentinel], (evs) => linksReceived(evs).includes(sentinel));
  assert.deepEqual(linksReceived(events), [sentinel]);
});

test('a launch without arguments brings the hidden window back and focuses it', async () => {
  const pid = host.pid;
  const window = await mainWindowOf(pid);
  const hidden = await host.session.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__MAVOLI__.invoke('window.hide', {}).then(() => done('ok'), (e) => done('error: ' + e.message));`);
  assert.equal(hidden, 'ok');
  await waitFor(async () => (await visibleWindowsOf(pid)).length === 0, { what: 'the window to be hidden' });

  const result = await secondLaunch(host.dataDir, []);
  assert.equal(result.code, 0, `stderr: ${result.stderr}`);
  assert.equal(await mainWindowOf(pid), window);
  await waitFor(async () => (await focusedWindow()) === window, { timeout: 5000, what: 'the window to take focus' });
});
