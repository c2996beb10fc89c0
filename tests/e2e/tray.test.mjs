// The tray menu as a desktop's tray host sees it (through a stand-in StatusNotifierWatcher):
// its entries, and what each one does to the running copy.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { launchHost } from './lib/host.mjs';
import { freshDir } from './lib/paths.mjs';
import { childPids, isRunning } from './lib/process.mjs';
import { clickMenuLabel, itemProperty, menuLayout, secondaryActivate, startTrayWatcher, trayMenu } from './lib/tray.mjs';
import { waitFor } from './lib/wait.mjs';
import { readWindowState, windowStatePath } from './lib/window-state.mjs';
import { focusedWindow, mainWindowOf, visibleWindowsOf } from './lib/x11.mjs';

let watcher;
let host;
before(async () => {
  watcher = await startTrayWatcher();
});
after(async () => {
  await host?.stop();
  await watcher?.stop();
});

test('the tray menu hides, shows and quits the running copy; the engine\'s processes end before it does', async () => {
  const dataDir = freshDir();
  host = await launchHost({ name: 'tray', dataDir });
  const window = await mainWindowOf(host.pid);
  const item = await watcher.waitForItem();
  const menu = await trayMenu(item);
  // Status notifier items have no tooltip of their own; desktops show the title instead.
  assert.match((await itemProperty(item, 'Title')).trim(), /^\(<'Mavoli'>,\)$/);

  const entries = (await menuLayout(menu)).filter((e) => e.visible);
  assert.deepEqual(
    entries.map((e) => (e.type === 'separator' ? '---' : e.label)),
    ['Show Mavoli', 'Hide', '---', 'Quit'],
  );
  assert.ok(entries.every((e) => e.enabled), 'every entry is enabled');

  const hide = async () => {
    await clickMenuLabel(menu, 'Hide');
    await waitFor(async () => (await visibleWindowsOf(host.pid)).length === 0, { what: 'the window to hide' });
    assert.ok(host.running, 'hiding the window keeps the program running');
  };
  const expectShownAndFocused = async () => {
    assert.equal(await mainWindowOf(host.pid), window);
    await waitFor(async () => (await focusedWindow()) === window, { timeout: 5000, what: 'the shown window to take focus' });
  };
  await hide();
  await clickMenuLabel(menu, 'Show Mavoli');
  await expectShownAndFocused();
  await hide();
  await secondaryActivate(item);
  await expectShownAndFocused();

  assert.equal(existsSync(windowStatePath(dataDir)), false, 'no window state before the first exit');
  const engineHelpers = childPids(host.pid);
  assert.ok(engineHelpers.length >= 2, `the web and network processes run: ${engineHelpers}`);
  await clickMenuLabel(menu, 'Quit');
  const status = await host.waitForExit(15_000);
  assert.deepEqual(status, { code: 0, signal: null });
  // The network process writes local storage out; a copy started right after Quit must not meet it.
  assert.deepEqual(engineHelpers.filter(isRunning), [], 'engine processes still running after the program ended');
  assert.equal(typeof readWindowState(dataDir).main, 'object', 'quitting wrote the main window state');
});
